import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Community.Screens

// "/channels/:channelId" and the channels screen's detail pane: the channel's header and banners, its posts
// newest first (older ones as the list nears its end), and "New post" where the user may write.
Rectangle {
    id: screen
    objectName: "channelDetailScreen"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    property var args: ({})
    property bool canGoBack: StackView.view !== null && StackView.index > 0
    property real chromeInset: 0
    readonly property string channelId: args && args.channelId ? args.channelId : ""
    color: AppColors.background

    ChannelPostsModel {
        id: postsModel
        channelId: screen.channelId
        onToast: text => AppNotices.showText(text)
    }

    function openComposer() {
        PostComposer.showPostComposerSheet(screen, screen.channelId, "").finished.connect(post => {
            if (!post)
                return
            postsModel.afterCreated(post)
            toTop.restart()
        })
    }
    function confirmDelete(post) {
        if (post.mine)
            confirm.ask(AppLocalizations.of.tr("socialDeletePostTitleMine"), AppLocalizations.of.tr("socialActionCannotBeUndone"),
                        AppLocalizations.of.tr("commonDelete"), () => postsModel.deletePost(post.id))
        else
            confirm.ask(AppLocalizations.of.tr("socialDeletePostTitleOther"), AppLocalizations.of.tr("socialDeletePostBodyOther"),
                        AppLocalizations.of.tr("commonRemove"), () => postsModel.deletePost(post.id))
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
            objectName: "channelTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: back.visible ? 52 : 20
            width: parent.width - x - 20
            elide: Text.ElideRight
            text: postsModel.hasChannel ? "#" + postsModel.channel.slug : "…"
            textFormat: Text.PlainText
            font.family: AppTheme.monoFamily
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    }

    // Pulling the list down fetches the channel and the newest posts again; the ring stays until they are in.
    PullActions {
        id: pull
        objectName: "postsPull"
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        flickable: list
        refreshEnabled: true
        refreshes: postsModel
    ListView {
        id: list
        objectName: "postList"
        anchors.fill: parent
        clip: true
        flickableDirection: Flickable.VerticalFlick
        model: postsModel.status === "ready" ? postsModel.posts : []
        onContentYChanged: {
            if (contentY + height >= contentHeight + originY - 240)
                postsModel.loadMore()
        }
        header: Column {
            width: ListView.view.width
            Column {
                objectName: "channelHeader"
                visible: postsModel.hasChannel
                x: 16
                width: parent.width - 32
                topPadding: 16
                bottomPadding: 12
                spacing: 8
                Row {
                    spacing: 10
                    Text {
                        text: postsModel.channel.name || ""
                        textFormat: Text.PlainText
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 24
                        color: AppColors.text
                    }
                    Text {
                        objectName: "channelTypeLabel"
                        textFormat: Text.PlainText
                        anchors.baseline: parent.children[0].baseline
                        text: { AppLocalizations.of.localeName; return SocialText.channelTypeLabel(postsModel.channel.type || "") }
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 10
                        font.capitalization: Font.AllUppercase
                        color: AppColors.textMuted
                    }
                }
                Text {
                    visible: text.length > 0
                    width: parent.width
                    text: postsModel.channel.description || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: AppColors.textSecondary
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: (postsModel.channel.locked ? [["lock", AppLocalizations.of.tr("socialLockedBannerLabel")]] : [])
                               .concat(postsModel.channel.archived ? [["archive", AppLocalizations.of.tr("socialArchivedBannerLabel")]] : [])
                        delegate: Rectangle {
                            objectName: "stateBanner_" + index
                            property string label: modelData[1]
                            height: 26
                            width: bannerRow.implicitWidth + 14
                            radius: 6
                            color: "transparent"
                            border.color: AppColors.hairline
                            Row {
                                id: bannerRow
                                anchors.centerIn: parent
                                spacing: 6
                                AppIcon { name: modelData[0]; size: 14; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: modelData[1]; font.pixelSize: 12; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
            }
            Rectangle { visible: postsModel.hasChannel; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        }
        delegate: Column {
            width: ListView.view.width
            PostTile {
                objectName: "postTile_" + modelData.id
                width: parent.width
                post: modelData
                canDelete: modelData.mine || postsModel.isAdmin
                canPin: postsModel.isAdmin
                onTapped: {
                    postsModel.seed(modelData.id)
                    Navigation.push("/posts/" + encodeURIComponent(modelData.id))
                }
                onReacted: emoji => postsModel.react(modelData.id, emoji)
                onDeleteRequested: screen.confirmDelete(modelData)
                onPinToggled: postsModel.togglePin(modelData.id)
            }
            Rectangle { x: 16; width: parent.width - 32; height: 0.5; antialiasing: true; color: AppColors.hairline }
        }
        footer: Column {
            width: ListView.view.width
            Item {
                objectName: "footerLoader"
                visible: postsModel.hasMore && postsModel.status === "ready"
                width: parent.width
                height: visible ? 56 : 0
                StyledBusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: postsModel.loadingMore; visible: running }
            }
            Column {
                objectName: "postsEmpty"
                visible: postsModel.status === "ready" && postsModel.posts.length === 0 && !postsModel.hasMore
                width: parent.width
                topPadding: 56
                spacing: 8
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "forum"; size: 36; color: AppColors.textMuted }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("socialNoPostsYet")
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.pixelSize: 17
                    color: AppColors.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "postsEmptyHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: postsModel.canPost ? AppLocalizations.of.tr("socialNoPostsHintCanPost") : AppLocalizations.of.tr("socialNoPostsHintCannotPost")
                    font.pixelSize: 12
                    color: AppColors.textMuted
                }
            }
            Column {
                objectName: "postsError"
                visible: postsModel.status === "error"
                width: parent.width
                topPadding: 56
                spacing: 10
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 36; color: AppColors.textMuted }
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: AppLocalizations.of.tr("socialErrorLoadPosts"); color: AppColors.textSecondary }
                SocialRetryButton { objectName: "postsRetry"; anchors.horizontalCenter: parent.horizontalCenter; onClicked: postsModel.retry() }
            }
            Item { width: 1; height: 96 + screen.chromeInset }
        }
    }
    StyledBusyIndicator {
        objectName: "postsLoading"
        anchors.centerIn: parent
        visible: postsModel.status === "loading"
        running: visible
    }
    }

    AccentButton {
        objectName: "newPost"
        visible: postsModel.hasChannel && postsModel.canPost
        anchors { right: parent.right; bottom: parent.bottom; margins: 20; bottomMargin: 20 + screen.chromeInset }
        text: AppLocalizations.of.tr("socialNewPostAction")
        iconName: "add"
        onClicked: screen.openComposer()
    }

    // After a new post: back to the top, where it is now first.
    NumberAnimation {
        id: toTop
        objectName: "postsToTop"
        target: list
        property: "contentY"
        to: list.originY
        duration: UiSwitches.animationsDisabled ? 0 : 240
        easing.type: Easing.OutCubic
        // The rows above are made as the list moves and its top shifts with their real heights: the aim taken
        // at the start falls short of it.
        onFinished: list.positionViewAtBeginning()
    }

    SocialConfirmDialog { id: confirm }
}
