import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Comments

// A scrolling list of one comment model (`comments`): its loading, error (with retry) and empty states, older pages
// asked for near the end. A tapped comment is reported with its row.
Item {
    id: root
    property CommentsFeedModel comments
    property bool showNovel: false
    property bool showChapter: false
    property string emptyText: AppLocalizations.of.tr("communityBeFirstToComment")
    property Component moderationMenu: null
    property Component header: null
    signal commentTapped(int row)

    BusyIndicator {
        anchors.centerIn: parent
        visible: root.comments && root.comments.status === "loading"
        running: visible
    }

    Column {
        objectName: "commentsError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        visible: root.comments && root.comments.status === "error"
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("communityErrorLoadComments")
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }
        Button {
            objectName: "commentsRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppLocalizations.of.tr("communityRetryAction")
            onClicked: root.comments.retry()
        }
    }

    ListView {
        id: list
        objectName: "commentsList"
        anchors.fill: parent
        visible: root.comments && root.comments.status === "ready"
        model: root.comments
        clip: true
        spacing: 2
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
            moderationMenu: root.moderationMenu
            onTapped: root.commentTapped(index)
        }
        footer: Item {
            width: list.width
            height: root.comments && root.comments.loadingMore ? 48 : 16
            BusyIndicator { anchors.centerIn: parent; running: root.comments && root.comments.loadingMore; visible: running; height: 28; width: 28 }
        }
        onContentYChanged: {
            if (root.comments && root.comments.hasMore && contentY + height > contentHeight - 600)
                root.comments.loadMore()
        }
    }

    Text {
        objectName: "commentsEmpty"
        anchors.centerIn: parent
        visible: root.comments && root.comments.status === "ready" && root.comments.total === 0
        textFormat: Text.PlainText
        text: root.emptyText
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 15
    }
}
