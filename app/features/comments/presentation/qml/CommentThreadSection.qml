import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Comments

// Under a comment's text: its reactions and Reply, and the toggle that unfolds its replies page by page. A
// comment that came without its reply count shows nothing here. Threads open collapsed; posting a reply
// opens this one.
Column {
    id: section
    property string commentId
    property string nickname
    property bool hasThread: true
    property int replyCount: 0
    property var reactions: []
    property bool expanded: false
    signal reactionToggled(string emoji)
    visible: hasThread
    spacing: 4

    function reply(nick, replyId) {
        const popup = CommentSheets.showCommentReplyComposerSheet(section, section.commentId, nick, replyId)
        popup.finished.connect(posted => { if (posted) section.expanded = true })
    }

    Flow {
        width: parent.width
        spacing: 8
        ReactionsBar {
            compact: true
            chips: section.reactions
            onToggled: emoji => section.reactionToggled(emoji)
        }
        CommentTextAction {
            objectName: "replyAction"
            label: AppLocalizations.of.tr("socialReplyAction")
            spoken: AppLocalizations.of.tr("communityReplyToSemantics", section.nickname)
            onClicked: section.reply(section.nickname, "")
        }
    }
    CommentTextAction {
        objectName: "repliesToggle"
        visible: section.replyCount > 0
        accent: true
        iconName: section.expanded ? "expand_less" : "subdirectory_arrow_right"
        label: section.expanded ? AppLocalizations.of.tr("communityHideReplies")
                                : AppLocalizations.of.tr("communityReplyCount", section.replyCount)
        onClicked: section.expanded = !section.expanded
    }
    Loader {
        objectName: "thread"
        width: parent.width
        active: section.expanded && section.replyCount > 0
        visible: active
        sourceComponent: Item {
            implicitHeight: threadColumn.implicitHeight
            CommentRepliesModel {
                id: replies
                commentId: section.commentId
                onNotice: text => AppNotices.showText(text)
            }
            Rectangle { x: 6; width: 1; height: parent.height; color: AppColors.hairline }
            Column {
                id: threadColumn
                x: 16
                width: parent.width - 16
                spacing: 8
                StyledBusyIndicator {
                    visible: replies.status === "loading"
                    running: visible
                    width: 16
                    height: 16
                }
                CommentTextAction {
                    objectName: "repliesRetry"
                    visible: replies.status === "error"
                    iconName: "refresh"
                    label: replies.commentGone ? AppLocalizations.of.tr("communityErrorCommentGone")
                                               : AppLocalizations.of.tr("socialErrorLoadReplies")
                    onClicked: replies.retry()
                }
                Repeater {
                    model: replies
                    CommentReplyRow {
                        required property int index
                        required property var model
                        width: threadColumn.width
                        replyId: model.replyId
                        nickname: model.nickname
                        avatarEmoji: model.avatarEmoji
                        body: model.body
                        replyToNickname: model.replyToNickname
                        replyToEffect: model.replyToEffect
                        timeLabel: model.timeLabel
                        mine: model.mine
                        authorId: model.authorId
                        reactions: model.reactions
                        canDelete: model.canDelete
                        author: model.author
                        onReplyTapped: section.reply(model.nickname, model.replyId)
                        onReactionToggled: emoji => replies.toggleReaction(index, emoji)
                        onDeleteConfirmed: replies.deleteReply(index)
                    }
                }
                StyledBusyIndicator {
                    visible: replies.hasMore && replies.loadingMore
                    running: visible
                    width: 14
                    height: 14
                }
                CommentTextAction {
                    objectName: "moreReplies"
                    visible: replies.hasMore && !replies.loadingMore
                    accent: true
                    label: AppLocalizations.of.tr("communityMoreReplies")
                    onClicked: replies.loadMore()
                }
            }
        }
    }
}
