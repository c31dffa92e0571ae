import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Comments

// One comment: the author's avatar, name (with their name effect) and time over their rank badge and title, the
// stars, the text and the reply count. Everything other readers wrote is drawn as plain text. `showNovel` puts the
// feed's novel card on top (cover, title, chapter and a button to the novel's own site), `showChapter` the chapter
// chip alone. `moderationMenu` is placed at the end of the header
// row: by default the report and block menu of other readers' comments with the delete entry when `canDelete`
// (the tile then sends `deleteRequested`). Below the text: reactions, Reply and the reply thread.
Item {
    id: tile
    property string nickname
    property string avatarEmoji
    property string timeLabel
    property string body
    property int rating: 0
    property int replyCount: 0
    property bool mine: false
    property bool showNovel: false
    property bool showChapter: false
    property string novelKey
    property string novelTitle
    property string coverUrl
    property int chapterIndex: 0
    property string commentId
    property string authorId
    property bool canDelete: false
    property bool hasThread: false
    property var reactions: []
    // The author's look {rank, level, title, effect, frame, avatar}.
    property var author: ({})
    property Component moderationMenu: defaultMenu
    // A hairline above the tile, between consecutive tiles of a list.
    property bool divider: false
    // Whether a tap on the tile does something (`tapped` is then sent); a tile without one takes no taps.
    property bool tappable: false
    signal tapped()
    signal deleteRequested()
    signal reactionToggled(string emoji)

    Component {
        id: defaultMenu
        ModerationMenuButton {
            target: "comment"
            targetId: tile.commentId
            authorId: tile.authorId
            authorNickname: tile.nickname
            showReportAndBlock: !tile.mine
            deleteAction: tile.canDelete ? (() => tile.deleteRequested()) : null
            deleteLabel: tile.mine ? AppLocalizations.of.tr("commonDelete") : AppLocalizations.of.tr("commonRemove")
        }
    }

    readonly property bool novelShown: showNovel && novelTitle.length > 0
    implicitHeight: (novelShown ? slip.height + 10 : 0) + column.implicitHeight + 24
    width: parent ? parent.width : 400

    // Lit in a faint accent under the pointer and deeper while pressed, only where a tap opens something: a tile
    // of a list without a tap action stays plain, so it does not look like it could be clicked.
    Rectangle {
        objectName: "commentTileHighlight"
        anchors.fill: parent
        color: !tile.tappable ? "transparent"
             : tap.pressed ? Qt.alpha(AppColors.accent, 0.12)
             : hover.hovered ? Qt.alpha(AppColors.accent, 0.06) : "transparent"
        radius: 12
    }
    Rectangle { visible: tile.divider; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    HoverHandler { id: hover; enabled: tile.tappable; cursorShape: Qt.PointingHandCursor }
    TapHandler { id: tap; enabled: tile.tappable; onTapped: tile.tapped() }

    // The feed's card of the commented novel: its cover, title and chapter, and the way to its own site. Made
    // only for a tile that shows it (a list's tiles mostly do not, and the card's button is costly to make).
    Loader {
        id: slip
        active: tile.novelShown
        x: 12
        y: 12
        width: parent.width - 24
        height: active ? 64 : 0
        sourceComponent: Rectangle {
            objectName: "commentNovelCard"
            radius: 10
            color: "transparent"
            border.color: AppColors.hairline
            border.width: 0.5
            NovelInLibrary { id: library; novelKey: tile.novelShown ? tile.novelKey : "" }
            CommentNovelSource {
                id: source
                novelKey: tile.novelKey
                onFailed: AppNotices.showText(AppLocalizations.of.tr("commonError"))
            }
            Rectangle {
                id: thumb
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 48
                radius: 4
                clip: true
                color: AppColors.surfaceRaised
                Image {
                    id: cover
                    anchors.fill: parent
                    source: tile.novelShown ? tile.coverUrl : ""
                    sourceSize.width: 140
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                AppIcon {
                    visible: cover.status !== Image.Ready
                    anchors.centerIn: parent
                    name: "menu_book"
                    size: 18
                    color: AppColors.textMuted
                }
            }
            Column {
                anchors { left: thumb.right; leftMargin: 10; right: save.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 2
                Text {
                    objectName: "commentNovelTitle"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: tile.novelTitle
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: AppColors.text
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 14
                }
                Text {
                    objectName: "commentNovelChapter"
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("communityChapterLabelUppercase", tile.chapterIndex + 1)
                    color: AppColors.accentText
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.letterSpacing: AppTheme.tracking(1, text)
                }
            }
            RoundButton {
                id: save
                objectName: "commentNovelSave"
                anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                flat: true
                width: 40
                height: 40
                enabled: !library.inLibrary && !source.busy
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.of.tr(library.inLibrary ? "communityInLibraryTooltip" : "communitySaveToLibraryTooltip")
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !source.busy
                        name: library.inLibrary ? "bookmark_added" : "bookmark_add"
                        size: 20
                        color: library.inLibrary ? AppColors.accent : AppColors.textSecondary
                    }
                    StyledBusyIndicator {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        padding: 0
                        running: source.busy
                        visible: running
                        Material.accent: AppColors.accent
                    }
                }
                onClicked: source.open()
            }
        }
    }

    CommunityAvatar {
        id: disc
        x: 12
        y: tile.novelShown ? slip.y + slip.height + 10 : 12
        emoji: tile.avatarEmoji
        author: tile.author
        size: 38
    }

    Column {
        id: column
        anchors.left: disc.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: disc.y
        spacing: 4

        // The name, a dot and the time on the left; the overflow menu at the right end of the line.
        Item {
            width: parent.width
            height: Math.max(headerRow.implicitHeight, menu.height)
            Row {
                id: headerRow
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - menu.width - (menu.width > 0 ? 8 : 0)
                spacing: 8
                CommunityAuthorName {
                    objectName: "commentAuthor"
                    anchors.verticalCenter: parent.verticalCenter
                    nickname: tile.nickname.length > 0 ? tile.nickname : "?"
                    effectId: (tile.author && tile.author.effect) || ""
                    userId: tile.authorId
                    width: Math.max(0, Math.min(implicitWidth, parent.width - dot.width - time.width - 16))
                }
                Rectangle {
                    id: dot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: 3
                    radius: 1.5
                    color: AppColors.textMuted
                }
                Text {
                    id: time
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: tile.timeLabel
                    color: AppColors.textMuted
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                }
            }
            Loader {
                id: menu
                objectName: "moderationSlot"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // An own comment without a delete entry would open an empty menu.
                active: tile.moderationMenu !== null && (!tile.mine || tile.canDelete)
                sourceComponent: tile.moderationMenu
            }
        }
        Flow {
            objectName: "commentRank"
            width: parent.width
            spacing: 6
            visible: badge.width > 0 || title.width > 0
            CommunityRankBadge {
                id: badge
                author: tile.author
                gap: 0
                fontSize: 9.5
            }
            CommunityAuthorTitle {
                id: title
                author: tile.author
            }
        }
        Row {
            spacing: 8
            // The chip's own rule, not its visibility: that is false while this row is hidden, so a comment
            // without a rating never showed its chapter.
            visible: tile.rating > 0 || tile.showChapter && !tile.showNovel
            Row {
                objectName: "commentStars"
                visible: tile.rating > 0
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: 5
                    Text {
                        textFormat: Text.PlainText
                        required property int index
                        text: index < tile.rating ? "★" : "☆"
                        color: index < tile.rating ? AppColors.accentInk : AppColors.textMuted
                        font.pixelSize: 13
                    }
                }
            }
            Rectangle {
                id: chip
                objectName: "commentChapterChip"
                visible: tile.showChapter && !tile.showNovel
                width: chipText.implicitWidth + 12
                height: chipText.implicitHeight + 4
                radius: 6
                color: "transparent"
                border.color: AppColors.accent
                Text {
                    textFormat: Text.PlainText
                    id: chipText
                    anchors.centerIn: parent
                    text: AppLocalizations.of.tr("communityChapterShort", tile.chapterIndex + 1)
                    color: AppColors.accentText
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                }
            }
        }
        Text {
            objectName: "commentBody"
            visible: tile.body.trim().length > 0
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: tile.body.trim()
            color: AppColors.text
            font.family: AppTheme.serifFamily
            font.italic: true
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.25)
        }
        CommentThreadSection {
            width: parent.width
            commentId: tile.commentId
            nickname: tile.nickname
            hasThread: tile.hasThread
            replyCount: tile.replyCount
            reactions: tile.reactions
            onReactionToggled: emoji => tile.reactionToggled(emoji)
        }
    }
}
