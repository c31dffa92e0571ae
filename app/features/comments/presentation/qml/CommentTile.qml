import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Community
import Velmora.Comments

// One comment: a plain disc with the author's emoji (or initial), the name and time, the stars, the text and
// the reply count. Everything other readers wrote is drawn as plain text. `showNovel` adds the novel and
// chapter line of the feed, `showChapter` the chapter alone. `moderationMenu` is placed at the end of the header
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
    property string novelTitle
    property int chapterIndex: 0
    property string commentId
    property string authorId
    property bool canDelete: false
    property bool hasThread: false
    property var reactions: []
    property Component moderationMenu: defaultMenu
    // A hairline above the tile, between consecutive tiles of a list.
    property bool divider: false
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

    implicitHeight: column.implicitHeight + 24
    width: parent ? parent.width : 400

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? AppColors.hairline : "transparent"
        radius: 12
    }
    Rectangle { visible: tile.divider; width: parent.width; height: 0.5; color: AppColors.hairline }
    HoverHandler { id: hover }
    TapHandler { onTapped: tile.tapped() }

    Rectangle {
        id: disc
        x: 12
        y: 12
        width: 36
        height: 36
        radius: 18
        color: AppColors.surfaceRaised
        border.color: AppColors.border
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: tile.avatarEmoji.length > 0 ? tile.avatarEmoji : "🐵"
            font.pixelSize: 18
        }
    }

    Column {
        id: column
        anchors.left: disc.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 12
        spacing: 4

        Row {
            width: parent.width
            spacing: 8
            Text {
                objectName: "commentAuthor"
                textFormat: Text.PlainText
                text: tile.nickname.length > 0 ? tile.nickname : "?"
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width - time.width - menu.width - 24)
            }
            Text {
                id: time
                textFormat: Text.PlainText
                text: tile.timeLabel
                color: AppColors.textMuted
                font.family: AppTheme.monoFamily
                font.pixelSize: 12
                anchors.baseline: parent.children[0].baseline
            }
            Loader {
                id: menu
                objectName: "moderationSlot"
                // An own comment without a delete entry would open an empty menu.
                active: tile.moderationMenu !== null && (!tile.mine || tile.canDelete)
                sourceComponent: tile.moderationMenu
            }
        }
        Text {
            objectName: "commentNovel"
            visible: tile.showNovel && tile.novelTitle.length > 0
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: tile.novelTitle + " · " + AppLocalizations.of.tr("communityChapterLabelUppercase", tile.chapterIndex + 1)
            color: AppColors.accentText
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
        }
        Row {
            spacing: 8
            visible: tile.rating > 0 || chip.visible
            Row {
                objectName: "commentStars"
                visible: tile.rating > 0
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: 5
                    Text {
                        required property int index
                        text: index < tile.rating ? "★" : "☆"
                        color: index < tile.rating ? AppColors.accent : AppColors.textMuted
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
            lineHeight: 1.25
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
