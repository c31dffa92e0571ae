import QtQuick
import Velmora.Theme
import Velmora.L10n

// One comment: a plain disc with the author's emoji (or initial), the name and time, the stars, the text and
// the reply count. Everything other readers wrote is drawn as plain text. `showNovel` adds the novel and
// chapter line of the feed, `showChapter` the chapter alone. `moderationMenu`, when given, is placed at the end of the header row (the
// report and block menu of other readers' comments).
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
    property Component moderationMenu: null
    signal tapped()

    implicitHeight: column.implicitHeight + 24
    width: parent ? parent.width : 400

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? AppColors.hairline : "transparent"
        radius: 12
    }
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
            text: tile.avatarEmoji.length > 0 ? tile.avatarEmoji
                                              : (tile.nickname.length > 0 ? tile.nickname.charAt(0).toUpperCase() : "?")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: tile.avatarEmoji.length > 0 ? 18 : 15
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
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                anchors.baseline: parent.children[0].baseline
            }
            Loader {
                id: menu
                objectName: "moderationSlot"
                active: tile.moderationMenu !== null && !tile.mine
                sourceComponent: tile.moderationMenu
            }
        }
        Text {
            objectName: "commentNovel"
            visible: tile.showNovel || tile.showChapter
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: (tile.showNovel && tile.novelTitle.length > 0 ? tile.novelTitle + " · " : "")
                  + AppLocalizations.of.tr("communityChapterShort", tile.chapterIndex + 1)
            color: AppColors.accentText
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
        }
        Text {
            objectName: "commentStars"
            visible: tile.rating > 0
            text: "★".repeat(Math.min(tile.rating, 5)) + "☆".repeat(Math.max(0, 5 - tile.rating))
            color: AppColors.accent
            font.pixelSize: 13
        }
        Text {
            objectName: "commentBody"
            visible: tile.body.length > 0
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: tile.body
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            lineHeight: 1.25
        }
        Text {
            visible: tile.replyCount > 0
            text: AppLocalizations.of.tr("communityReplyCount", tile.replyCount)
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
        }
    }
}
