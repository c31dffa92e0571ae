import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Comments
import Velmora.Community.Screens

// "/posts/:postId": the post with its author, title, body and reactions, the replies threaded one level deep
// (newer ones as the list nears its end), and "Reply" where the channel takes replies.
Rectangle {
    id: screen
    objectName: "postDetailScreen"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    property var args: ({})
    property bool canGoBack: StackView.view !== null && StackView.index > 0
    property real chromeInset: 0
    readonly property string postId: args && args.postId ? args.postId : ""
    readonly property var post: detail.post
    color: AppColors.background

    PostDetailModel {
        id: detail
        postId: screen.postId
        onToast: text => AppNotices.showText(text)
        onDeleted: {
            if (screen.canGoBack)
                Navigation.back()
        }
    }

    property var replyTarget: null
    function openReplyComposer(target) {
        replyTarget = target
        Sheets.showAdaptiveSheet(screen, replySheet, { isScrollControlled: true, backgroundColor: AppColors.background })
            .finished.connect(reply => { if (reply) detail.afterReplied(reply) })
    }
    function confirmDeletePost() {
        if (screen.post.mine)
            confirm.ask(AppLocalizations.of.tr("socialDeletePostTitleMine"), AppLocalizations.of.tr("socialDeletePostBodyMineWithReplies"),
                        AppLocalizations.of.tr("commonDelete"), () => detail.deletePost())
        else
            confirm.ask(AppLocalizations.of.tr("socialDeletePostTitleOther"), AppLocalizations.of.tr("socialDeletePostBodyOther"),
                        AppLocalizations.of.tr("commonRemove"), () => detail.deletePost())
    }
    function confirmDeleteReply(reply) {
        if (reply.mine)
            confirm.ask(AppLocalizations.of.tr("socialDeleteReplyTitleMine"), AppLocalizations.of.tr("socialActionCannotBeUndone"),
                        AppLocalizations.of.tr("commonDelete"), () => detail.deleteReply(reply.id))
        else
            confirm.ask(AppLocalizations.of.tr("socialDeleteReplyTitleOther"), AppLocalizations.of.tr("socialDeleteReplyBodyOther"),
                        AppLocalizations.of.tr("commonRemove"), () => detail.deleteReply(reply.id))
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 52
        color: AppColors.background
        StripBackButton { id: stripBack }
        ToolButton {
            id: back
            visible: screen.canGoBack && !stripBack.shows
            anchors.verticalCenter: parent.verticalCenter
            x: 4
            contentItem: AppIcon { name: "arrow_back"; size: 22; color: AppColors.text }
            onClicked: Navigation.back()
        }
        Text {
            objectName: "postScreenTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: back.visible ? 52 : 20
            width: parent.width - x - 64
            elide: Text.ElideRight
            text: detail.channelSlug !== "" ? "#" + detail.channelSlug : AppLocalizations.of.tr("socialPostTitleFallback")
            textFormat: Text.PlainText
            font.family: AppTheme.monoFamily
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        ToolButton {
            objectName: "deletePost"
            visible: detail.canDelete
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.visible: hovered
            ToolTip.text: screen.post.mine ? AppLocalizations.of.tr("commonDelete") : AppLocalizations.of.tr("socialRemoveAsAdminTooltip")
            contentItem: AppIcon { name: "delete_outline"; size: 22; color: "#C97B6B" }
            onClicked: screen.confirmDeletePost()
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    }

    StyledBusyIndicator {
        anchors.centerIn: parent
        running: detail.status === "loading"
        visible: running
    }

    // Pulling down loads the post and its replies again, on the post and on its error view alike; the ring
    // stays until the post has answered.
    PullActions {
        id: pull
        objectName: "postPull"
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        flickable: detail.status === "error" ? errorView : list
        refreshEnabled: detail.status !== "loading"
        refreshes: detail
    Flickable {
        id: errorView
        objectName: "postErrorView"
        visible: detail.status === "error"
        anchors.fill: parent
        flickableDirection: Flickable.VerticalFlick
        contentHeight: height
        Column {
            objectName: "postError"
            anchors.centerIn: parent
            spacing: 12
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 36; color: AppColors.textMuted }
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: AppLocalizations.of.tr("socialErrorLoadPost"); color: AppColors.textSecondary }
            SocialRetryButton { objectName: "postRetry"; anchors.horizontalCenter: parent.horizontalCenter; onClicked: detail.refresh() }
        }
    }

    // The post's header grows as its author's look and nameplate arrive.
    TopHeldListView {
        id: list
        objectName: "replyList"
        visible: detail.status === "ready"
        anchors.fill: parent
        clip: true
        flickableDirection: Flickable.VerticalFlick
        model: detail.repliesStatus === "ready" ? detail.rows : []
        onContentYChanged: {
            if (contentY + height >= contentHeight + originY - 240)
                detail.loadMore()
        }
        header: Column {
            width: ListView.view.width
            Column {
                objectName: "postBody"
                x: 16
                width: parent.width - 32
                topPadding: 16
                bottomPadding: 14
                spacing: 12
                Item {
                    width: parent.width
                    height: author.implicitHeight
                    SocialAuthorRow {
                        id: author
                        emoji: screen.post.avatarEmoji || "🐵"
                        nickname: screen.post.nickname || ""
                        author: screen.post.author || ({})
                        userId: screen.post.userId || ""
                        admin: screen.post.isAdminPost === true
                        plate: true
                        avatarSize: 32
                        nameWidth: Math.max(80, parent.width - 220)
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        AppIcon { objectName: "pinnedMark"; visible: screen.post.isPinned === true; name: "push_pin"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                        ModerationMenuButton {
                            objectName: "postModeration"
                            visible: screen.post.mine !== true
                            target: "post"
                            targetId: screen.post.id || ""
                            authorId: screen.post.userId || ""
                            authorNickname: screen.post.nickname || ""
                            showReportAndBlock: true
                        }
                    }
                }
                TextEdit {
                    objectName: "postTitleText"
                    visible: text.length > 0
                    width: parent.width
                    text: screen.post.title || ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: AppColors.text
                    selectionColor: AppColors.accentDim
                }
                RulePackPostBody {
                    width: parent.width
                    compact: false
                    text: screen.post.body || ""
                    font: AppTheme.font(AppTheme.sansFamily, 15)
                }
                ReactionsBar {
                    width: parent.width
                    compact: false
                    chips: screen.post.reactions || []
                    onToggled: emoji => detail.reactPost(emoji)
                }
            }
            Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            Item {
                objectName: "repliesHeader"
                width: parent.width
                height: 40
                Text {
                    textFormat: Text.PlainText
                    id: repliesLabel
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("socialRepliesHeaderLabel")
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.capitalization: Font.AllUppercase
                    color: AppColors.textSecondary
                }
                Rectangle {
                    anchors { left: repliesLabel.right; leftMargin: 10; right: countText.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    height: 0.5
                    antialiasing: true
                    color: AppColors.hairline
                }
                Text {
                    textFormat: Text.PlainText
                    id: countText
                    objectName: "repliesCount"
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: String(screen.post.replyCount || 0)
                    font.pixelSize: 12
                    color: AppColors.textSecondary
                }
            }
        }
        delegate: Column {
            width: ListView.view.width
            Rectangle { visible: modelData.separated; x: 16; width: parent.width - 32; height: 0.5; antialiasing: true; color: AppColors.hairline }
            ReplyTile {
                objectName: "replyRow_" + modelData.reply.id
                width: parent.width
                reply: modelData.reply
                nested: modelData.nested
                mention: modelData.mention
                canDelete: modelData.reply.mine || detail.isAdmin
                canReply: detail.canReply
                onReacted: emoji => detail.reactReply(modelData.reply.id, emoji)
                onDeleteRequested: screen.confirmDeleteReply(modelData.reply)
                onReplyRequested: screen.openReplyComposer(modelData.reply)
            }
        }
        footer: Column {
            width: ListView.view.width
            StyledBusyIndicator { visible: detail.repliesStatus === "loading"; running: visible; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                visible: detail.repliesStatus === "error"
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 24
                bottomPadding: 24
                text: AppLocalizations.of.tr("socialErrorLoadReplies")
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "noReplies"
                visible: detail.repliesStatus === "ready" && detail.rows.length === 0 && !detail.hasMore
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 32
                bottomPadding: 32
                text: AppLocalizations.of.tr("socialNoRepliesYet")
                font.family: AppTheme.serifFamily
                font.italic: true
                color: AppColors.textSecondary
            }
            Item {
                objectName: "repliesFooter"
                visible: detail.repliesStatus === "ready" && detail.hasMore
                width: parent.width
                height: visible ? 56 : 0
                AccentSpinner { objectName: "repliesLoadingMore"; anchors.centerIn: parent; width: 18; height: 18; strokeWidth: 1.2; visible: detail.loadingMore }
            }
            Item { width: 1; height: 96 + screen.chromeInset }
        }
    }
    }

    AccentButton {
        objectName: "replyButton"
        visible: detail.canReply && detail.status === "ready"
        anchors { right: parent.right; bottom: parent.bottom; margins: 20; bottomMargin: 20 + screen.chromeInset }
        text: AppLocalizations.of.tr("socialReplyAction")
        ink: "white"
        iconName: "reply"
        iconSize: 18
        onClicked: screen.openReplyComposer(null)
    }

    SocialConfirmDialog { id: confirm }
    Component {
        id: replySheet
        ReplyComposerSheet {
            postId: screen.postId
            parentReplyId: screen.replyTarget ? screen.replyTarget.id : ""
            mention: screen.replyTarget ? screen.replyTarget.nickname : null
        }
    }
}
