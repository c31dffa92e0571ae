import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments
import Velmora.Community

// One row of a post's replies: a top-level reply spans the list; a nested one is set in by 32 with a hairline
// at its left, with "@" and the addressee when that is not the thread's author.
Item {
    id: tile
    property var reply: ({})
    property bool nested: false
    property string mention
    property bool canDelete: false
    property bool canReply: false
    signal reacted(string emoji)
    signal deleteRequested()
    signal replyRequested()
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Rectangle {
        visible: tile.nested
        x: 32
        width: 1
        height: parent.height
        color: AppColors.hairline
    }
    Column {
        id: column
        x: tile.nested ? 44 : 16
        y: 10
        width: parent.width - x - 16
        spacing: 6
        Item {
            width: parent.width
            height: Math.max(author.implicitHeight, 28)
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                SocialAuthorRow {
                    id: author
                    emoji: tile.reply.avatarEmoji || "🐵"
                    nickname: tile.reply.nickname || ""
                    userId: tile.reply.userId || ""
                    author: tile.reply.author || ({})
                    admin: tile.reply.isAdminPost === true
                    avatarSize: 28
                    nameWidth: Math.max(60, tile.width - 300)
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.reply.timeLabel || ""
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    color: AppColors.textMuted
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "replyDelete"
                    visible: tile.canDelete
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("commonDelete")
                    font.pixelSize: 12
                    color: "#C97B6B"
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tile.deleteRequested() }
                }
                ModerationMenuButton {
                    objectName: "replyModeration"
                    visible: tile.reply.mine !== true
                    target: "reply"
                    targetId: tile.reply.id || ""
                    authorId: tile.reply.userId || ""
                    authorNickname: tile.reply.nickname || ""
                    showReportAndBlock: true
                }
            }
        }
        Text {
            objectName: "replyMention"
            visible: tile.mention.length > 0
            text: "@" + tile.mention
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppColors.accentText
        }
        RulePackPostBody {
            width: parent.width
            compact: false
            text: tile.reply.body || ""
        }
        Flow {
            width: parent.width
            spacing: 10
            ReactionsBar {
                compact: true
                chips: tile.reply.reactions || []
                onToggled: emoji => tile.reacted(emoji)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "replyAction"
                visible: tile.canReply
                height: 28
                verticalAlignment: Text.AlignVCenter
                text: AppLocalizations.of.tr("socialReplyAction")
                font.pixelSize: 13
                color: AppColors.textSecondary
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("communityReplyToSemantics", tile.reply.nickname || "")
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tile.replyRequested() }
            }
        }
    }
}
