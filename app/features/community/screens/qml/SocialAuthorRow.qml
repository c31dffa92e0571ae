import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Community.Screens

// An author of a post or reply: the avatar with the rank ring, the name as plain text over the title, the rank
// badge and, for an administrator's item, the "ADMIN" pill. The progression's views are loaded by address so a
// build without them shows the plain emoji.
Row {
    id: row
    property string emoji: "🐵"
    property string nickname
    property var author: ({})
    property bool admin: false
    property real avatarSize: 30
    property real nameWidth: 160
    spacing: 8
    readonly property string avatarView: "qrc:/qt/qml/Velmora/Cultivation/AuthorAvatar.qml"
    readonly property string titleView: "qrc:/qt/qml/Velmora/Cultivation/AuthorTitle.qml"
    readonly property string badgeView: "qrc:/qt/qml/Velmora/Cultivation/AuthorRankBadge.qml"

    Item {
        width: row.avatarSize
        height: row.avatarSize
        anchors.verticalCenter: parent.verticalCenter
        Loader {
            id: avatar
            anchors.fill: parent
            Component.onCompleted: if (SocialText.hasView(row.avatarView)) setSource(row.avatarView,
                                             { emoji: row.emoji, rank: row.author.rank || 0, frameId: row.author.frame || "",
                                               avatarId: row.author.avatar || "", size: row.avatarSize })
        }
        Text {
            visible: avatar.status !== Loader.Ready
            anchors.centerIn: parent
            text: row.emoji
            textFormat: Text.PlainText
            font.pixelSize: Math.round(row.avatarSize / 2)
        }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "authorName"
            width: Math.min(implicitWidth, row.nameWidth)
            text: row.nickname
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        Loader {
            Component.onCompleted: if (SocialText.hasView(row.titleView)) setSource(row.titleView, { rank: row.author.rank || 0 })
        }
    }
    Loader {
        anchors.verticalCenter: parent.verticalCenter
        Component.onCompleted: if (SocialText.hasView(row.badgeView)) setSource(row.badgeView,
                                         { rank: row.author.rank || 0, level: Math.max(1, row.author.level || 1) })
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
