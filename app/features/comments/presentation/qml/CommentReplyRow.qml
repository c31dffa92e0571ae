import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Comments

// One reply in a thread: the author with time, delete (own replies, or anybody's for an administrator) and the
// report and block menu on other readers' replies; the "@" of the reader answered, the text, reactions and
// Reply. Everything other readers wrote is plain text.
Column {
    id: row
    property string replyId
    property string nickname
    property string avatarEmoji
    property string body
    property string replyToNickname
    property string timeLabel
    property bool mine: false
    property string authorId
    property var reactions: []
    property bool canDelete: false
    // The author's look {rank, level, title, effect, frame, avatar}.
    property var author: ({})
    signal replyTapped()
    signal reactionToggled(string emoji)
    signal deleteConfirmed()
    spacing: 4

    Item {
        width: parent.width
        height: 26
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            CommunityAvatar {
                anchors.verticalCenter: parent.verticalCenter
                emoji: row.avatarEmoji
                author: row.author
                size: 20
            }
            // The badge keeps its own gap after the name.
            Row {
                anchors.verticalCenter: parent.verticalCenter
                CommunityAuthorName {
                    objectName: "replyAuthor"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(implicitWidth, row.width - 20 - badge.width - time.implicitWidth - actions.width - 30))
                    nickname: row.nickname
                    effectId: (row.author && row.author.effect) || ""
                    userId: row.authorId
                    pixelSize: 13
                    showPlate: false
                }
                CommunityRankBadge {
                    id: badge
                    anchors.verticalCenter: parent.verticalCenter
                    author: row.author
                    gap: 6
                    fontSize: 8.5
                }
            }
            Text {
                id: time
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: row.timeLabel
                color: AppColors.textMuted
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
            }
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            CommentTextAction {
                objectName: "deleteReply"
                visible: row.canDelete
                tint: "#C97B6B"
                label: row.mine ? AppLocalizations.of.tr("commonDelete") : AppLocalizations.of.tr("commonRemove")
                onClicked: confirm.open()
            }
            ModerationMenuButton {
                visible: !row.mine
                target: "comment_reply"
                targetId: row.replyId
                authorId: row.authorId
                authorNickname: row.nickname
                showReportAndBlock: true
                size: 14
            }
        }
    }
    // The reader answered, then the text; both plain text.
    Text {
        objectName: "replyMention"
        visible: row.replyToNickname !== ""
        width: parent.width
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: "@" + row.replyToNickname
        color: AppColors.accentText
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "replyBody"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: row.body
        color: AppColors.text
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        lineHeight: 1.2
    }
    Flow {
        width: parent.width
        spacing: 8
        ReactionsBar {
            compact: true
            chips: row.reactions
            onToggled: emoji => row.reactionToggled(emoji)
        }
        CommentTextAction {
            label: AppLocalizations.of.tr("socialReplyAction")
            spoken: AppLocalizations.of.tr("communityReplyToSemantics", row.nickname)
            onClicked: row.replyTapped()
        }
    }

    CommentConfirmDialog {
        id: confirm
        title: row.mine ? AppLocalizations.of.tr("socialDeleteReplyTitleMine") : AppLocalizations.of.tr("socialDeleteReplyTitleOther")
        body: row.mine ? AppLocalizations.of.tr("socialActionCannotBeUndone") : AppLocalizations.of.tr("socialDeleteReplyBodyOther")
        confirmLabel: row.mine ? AppLocalizations.of.tr("commonDelete") : AppLocalizations.of.tr("commonRemove")
        onConfirmed: row.deleteConfirmed()
    }
}
