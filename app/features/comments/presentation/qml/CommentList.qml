import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Comments

// A scrolling list of one comment model (`comments`): its loading, error (with retry) and empty states, older pages
// asked for near the end. A tapped comment is reported with its row; a deletion asked for on a tile is confirmed
// here first.
Item {
    id: root
    property CommentsFeedModel comments
    property bool showNovel: false
    property bool showChapter: false
    property string emptyText: AppLocalizations.of.tr("communityNoCommentsYet")
    property bool tappable: true
    property real bottomInset: 0
    property Component header: null
    signal commentTapped(int row)

    function confirmDelete(row, mine) { confirm.ask(row, mine) }
    CommentDeleteDialog {
        id: confirm
        comments: root.comments
    }
    Connections {
        target: root.comments
        function onNotice(text) { AppNotices.showText(text) }
    }

    AccentSpinner {
        objectName: "commentsLoading"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: !!root.comments && root.comments.status === "loading"
    }

    Column {
        objectName: "commentsError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        visible: root.comments && root.comments.status === "error"
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 36; color: AppColors.textMuted }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("communityErrorLoadComments")
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }
        SocialRetryButton {
            objectName: "commentsRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: root.comments.retry()
        }
    }

    // Pulled down past the top, the newest page is fetched: the comments stay shown until it comes, the pull's
    // indicator until the fetch has ended.
    PullActions {
        id: pull
        objectName: "commentsPull"
        anchors.fill: parent
        flickable: list
        refreshEnabled: true
        refreshes: root.comments
        ListView {
            id: list
            objectName: "commentsList"
            anchors.fill: parent
            visible: root.comments && root.comments.status === "ready"
            model: root.comments
            clip: true
            spacing: 0
            header: root.header
            delegate: CommentTile {
                required property int index
                required property var model
                width: list.width
                nickname: model.nickname
                avatarEmoji: model.avatarEmoji
                timeLabel: model.timeLabel
                body: model.body
                rating: model.rating
                replyCount: model.replyCount
                mine: model.mine
                showNovel: root.showNovel
                showChapter: root.showChapter
                novelTitle: model.novelTitle
                chapterIndex: model.chapterIndex
                divider: index > 0
                commentId: model.commentId
                authorId: model.authorId
                canDelete: model.canDelete
                author: model.author
                hasThread: model.hasThread
                reactions: model.reactions
                tappable: root.tappable
                onTapped: root.commentTapped(index)
                onDeleteRequested: root.confirmDelete(index, model.mine)
                onReactionToggled: emoji => root.comments.toggleReaction(index, emoji)
            }
            footer: Item {
                width: list.width
                height: (root.comments && root.comments.hasMore ? 48 : 16) + root.bottomInset
                StyledBusyIndicator { anchors.centerIn: parent; running: root.comments && root.comments.loadingMore; visible: running; height: 28; width: 28 }
            }
            onContentYChanged: {
                if (root.comments && root.comments.hasMore && contentY + height > contentHeight - 240)
                    root.comments.loadMore()
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 12
        visible: root.comments && root.comments.status === "ready" && root.comments.total === 0 && !root.comments.hasMore
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "chat_bubble_outline"; size: 36; color: AppColors.textMuted }
        Text {
            objectName: "commentsEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.emptyText
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }
    }
}
