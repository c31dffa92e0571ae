import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Comments
import Velmora.Community.Screens

// An author of a post or reply: the avatar with the rank ring, the name (with the author's name effect) over the
// title, the rank badge and, for an administrator's item, the "ADMIN" pill. `plate` makes room for a nameplate
// effect's plate (the post page's header only).
Row {
    id: row
    property string emoji: "🐵"
    property string nickname
    property string userId
    property var author: ({})
    property bool admin: false
    property bool plate: false
    property real avatarSize: 28
    property real nameWidth: 160
    spacing: 8

    CommunityAvatar {
        anchors.verticalCenter: parent.verticalCenter
        emoji: row.emoji
        author: row.author
        size: row.avatarSize
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        CommunityAuthorName {
            objectName: "authorName"
            width: Math.min(implicitWidth, row.nameWidth)
            nickname: row.nickname
            effectId: (row.author && row.author.effect) || ""
            userId: row.userId
            showPlate: row.plate
        }
        CommunityAuthorTitle { author: row.author }
    }
    CommunityRankBadge {
        anchors.verticalCenter: parent.verticalCenter
        author: row.author
        gap: 0
        fontSize: 9.5
    }
    Rectangle {
        objectName: "adminPill"
        visible: row.admin
        anchors.verticalCenter: parent.verticalCenter
        width: adminText.implicitWidth + 12
        height: 18
        radius: 9
        color: AppColors.accentDim
        border.color: AppColors.accent
        Text {
            textFormat: Text.PlainText
            id: adminText
            anchors.centerIn: parent
            text: AppLocalizations.of.tr("socialAdminBadge")
            font.family: AppTheme.monoFamily
            font.pixelSize: 10
            font.capitalization: Font.AllUppercase
            color: AppColors.accentText
        }
    }
}
