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
    property string replyToEffect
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
            }
        }
    }
    // The reader answered opens the text on its first line: "@" and the name in the accent (drawn with that
    // reader's name effect when the reply carries one), a blank, then the text, which wraps under it. What
    // readers wrote is escaped before the text is laid out, so it never reads as markup.
    Item {
        id: replyText
        readonly property bool mentions: row.replyToNickname !== ""
        readonly property Item mention: row.replyToEffect !== "" ? effectMention : plainMention
        width: parent.width
        implicitHeight: bodyText.implicitHeight
        FontMetrics { id: bodyMetrics; font: bodyText.font }
        Text {
            id: plainMention
            objectName: "replyMention"
            visible: replyText.mentions && row.replyToEffect === ""
            width: Math.min(implicitWidth, replyText.width * 0.6)
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: "@" + row.replyToNickname
            color: AppColors.accentText
            font.family: bodyText.font.family
            font.pixelSize: bodyText.font.pixelSize
            font.weight: Font.DemiBold
        }
        // "@" stands where the plain mention's text would; the painted name is centred on its line.
        Item {
            id: effectMention
            objectName: "replyMentionEffect"
            visible: replyText.mentions && row.replyToEffect !== ""
            width: atSign.width + mentionName.width
            height: atSign.height
            Text {
                id: atSign
                textFormat: Text.PlainText
                text: "@"
                color: AppColors.accentText
                font.family: bodyText.font.family
                font.pixelSize: bodyText.font.pixelSize
                font.weight: Font.DemiBold
            }
            CommunityAuthorName {
                id: mentionName
                objectName: "replyMentionName"
                x: atSign.width
                y: Math.round((atSign.height - height) / 2)
                width: Math.min(implicitWidth, replyText.width * 0.6)
                nickname: row.replyToNickname
                effectId: row.replyToEffect
                pixelSize: 13
                color: AppColors.accentText
                showPlate: false
            }
        }
        Text {
            id: bodyText
            objectName: "replyBody"
            readonly property real indent: replyText.mentions ? Math.ceil(replyText.mention.width + bodyMetrics.advanceWidth(" ")) : 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: replyText.mentions ? Text.RichText : Text.PlainText
            text: replyText.mentions ? "<p style=\"text-indent:" + indent + "px; white-space:pre-wrap\">" + ComponentRules.escaped(row.body).replace(/\n/g, "<br>") + "</p>"
                                     : row.body
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.2)
            Accessible.name: replyText.mentions ? "@" + row.replyToNickname + " " + row.body : row.body
        }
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
