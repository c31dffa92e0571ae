import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Comments

// "/community": every reader's comments on every novel, newest first, set like a printed paper: a masthead
// with today's date, the leaderboard, lamps and circles cards, the count of entries held, then the entries
// (each naming its novel) and a colophon once the feed is exhausted. The feed is not live: pulling it down
// prints a fresh edition.
Rectangle {
    id: page
    objectName: "communityFeedScreen"
    property var args
    // How much of the page's bottom the shell's dock covers; the entries end that much higher.
    property real chromeInset: 0
    color: AppColors.background

    // Over the shell the page's host binds it: the navigator stacks the host, not this page.
    property bool canGoBack: StackView.view !== null && StackView.index > 0
    function handleBack() {
        if (canGoBack)
            Navigation.back()
        else
            Navigation.go("/")
    }

    // An entry card from its own module when the application has it (this module does not import them).
    function card(url) {
        const c = Qt.createComponent(url, Component.PreferSynchronous, page)
        return c.status === Component.Ready ? c : null
    }
    // Each with the room it keeps around itself here, where the card does not keep it by default.
    readonly property var cards: [{ component: card("qrc:/qt/qml/Velmora/Cultivation/LeaderboardEntryCard.qml"),
                                    padding: { leftPadding: 20, rightPadding: 20, topPadding: 16 } },
                                  { component: card("qrc:/qt/qml/Velmora/LampScreens/LampsEntryCard.qml"), padding: {} },
                                  { component: card("qrc:/qt/qml/Velmora/Circles/CirclesEntryCard.qml"), padding: {} }]

    CommentsFeedModel {
        id: feed
        objectName: "communityFeed"
        global: true
    }
    Connections {
        target: feed
        function onNotice(text) { AppNotices.showText(text) }
    }
    CommentDeleteDialog {
        id: confirm
        comments: feed
    }

    StripBackButton {
        id: stripBack
        action: page.handleBack
    }

    // Pulled down past the top, a fresh edition is fetched: the entries stay until it comes, the pull's indicator
    // until the fetch has ended.
    PullActions {
        id: pull
        objectName: "feedPull"
        anchors.fill: parent
        flickable: list
        refreshEnabled: true
        refreshes: feed
        ListView {
            id: list
            objectName: "communityFeedList"
            // At most 760 wide, centred, as the desktop frames its pages.
            width: Math.min(parent.width - 32, 760)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            clip: true
            model: feed.status === "ready" ? feed : null
            onContentYChanged: {
                if (feed.hasMore && contentY + height >= contentHeight + originY - 240 + (contentHeight > height ? 0 : height))
                    feed.loadMore()
            }

            header: Column {
                id: head
                width: list.width

                // The masthead: back, today's date, the title and its ornament, a rule.
                Item {
                    width: parent.width
                    height: 48
                    RoundButton {
                        objectName: "feedBack"
                        visible: !stripBack.shows
                        anchors.verticalCenter: parent.verticalCenter
                        x: -6
                        flat: true
                        width: 40
                        height: 40
                        contentItem: AppIcon { name: "arrow_back"; size: 20; color: AppColors.text }
                        onClicked: page.handleBack()
                    }
                    Text {
                        objectName: "feedDate"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        textFormat: Text.PlainText
                        // Re-read when the language changes: the date is printed in its locale.
                        text: { AppLocalizations.of.localeName; return feed.mastheadDate() }
                        color: AppColors.textMuted
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                        font.letterSpacing: AppTheme.tracking(1, text)
                    }
                }
                Row {
                    spacing: 8
                    bottomPadding: 8
                    Text {
                        objectName: "feedTitle"
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("communityFeedTitle")
                        color: AppColors.text
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 40
                    }
                    Text {
                        anchors.baseline: parent.children[0].baseline
                        textFormat: Text.PlainText
                        text: "✦"
                        color: AppColors.accentInk
                        font.pixelSize: 22
                    }
                }
                Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }

                Repeater {
                    model: page.cards
                    Loader {
                        required property var modelData
                        width: head.width
                        sourceComponent: modelData.component
                        onLoaded: {
                            for (const name in modelData.padding)
                                item[name] = modelData.padding[name]
                        }
                    }
                }

                // The latest entries and how many the feed holds, blocked readers' included.
                Item {
                    width: parent.width
                    height: 44
                    Row {
                        id: sectionStart
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: AppColors.accent }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("communityLatestEntriesLabel")
                            color: AppColors.textSecondary
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                            font.letterSpacing: AppTheme.tracking(1, text)
                        }
                    }
                    Rectangle {
                        anchors { left: sectionStart.right; leftMargin: 10; right: entries.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        height: 0.5
                        antialiasing: true
                        color: AppColors.hairline
                    }
                    Text {
                        id: entries
                        objectName: "feedEntries"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("communityEntriesCount", feed.held)
                        color: AppColors.textSecondary
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                        font.letterSpacing: AppTheme.tracking(1, text)
                    }
                }

                // Loading, failure and an empty feed take the rest of the page.
                Item {
                    id: block
                    readonly property string kind: feed.status === "loading" || feed.status === "idle" ? "loading"
                                                   : feed.status === "error" ? "error"
                                                   : feed.total === 0 && !feed.hasMore ? "empty" : ""
                    visible: kind !== ""
                    width: parent.width
                    height: visible ? Math.max(300, list.height - y - 24) : 0

                    Column {
                        objectName: "feedLoading"
                        visible: block.kind === "loading"
                        anchors.centerIn: parent
                        spacing: 14
                        StyledBusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible; Material.accent: AppColors.accent }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("communityLoadingLabel")
                            color: AppColors.textMuted
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                            font.letterSpacing: AppTheme.tracking(1, text)
                        }
                    }
                    Column {
                        objectName: "feedError"
                        visible: block.kind === "error"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 32, 420)
                        spacing: 12
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: "—"
                            color: AppColors.textMuted
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 36
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("communityErrorStateTitle")
                            color: AppColors.text
                            font.family: AppTheme.serifFamily
                            font.italic: true
                            font.pixelSize: 20
                        }
                        SocialRetryButton {
                            objectName: "feedRetry"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: AppLocalizations.of.tr("communityRetryAction")
                            onClicked: feed.refresh()
                        }
                    }
                    Column {
                        objectName: "feedEmpty"
                        visible: block.kind === "empty"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 32, 420)
                        spacing: 12
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: "“"
                            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35)
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 72
                            height: 56
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("communityEmptyStateTitle")
                            color: AppColors.text
                            font.family: AppTheme.serifFamily
                            font.italic: true
                            font.pixelSize: 24
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("communityEmptyStateBody")
                            color: AppColors.textSecondary
                            font.pixelSize: 14
                        }
                        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 32; height: 0.5; antialiasing: true; color: AppColors.hairline }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("communityPullToCheckAgain")
                            color: AppColors.textMuted
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                            font.letterSpacing: AppTheme.tracking(1, text)
                        }
                    }
                }
            }

            // Each entry is a stop of screen-reader walking, scrolled into view when reached.
            delegate: ScreenReaderAutoScroll {
                id: entry
                required property int index
                required property var model
                width: list.width
                height: tile.implicitHeight
                CommentTile {
                    id: tile
                    width: entry.width
                    nickname: entry.model.nickname
                    avatarEmoji: entry.model.avatarEmoji
                    timeLabel: entry.model.timeLabel
                    body: entry.model.body
                    rating: entry.model.rating
                    replyCount: entry.model.replyCount
                    mine: entry.model.mine
                    showNovel: true
                    novelKey: entry.model.novelKey
                    novelTitle: entry.model.novelTitle
                    coverUrl: entry.model.coverUrl
                    chapterIndex: entry.model.chapterIndex
                    divider: entry.index > 0
                    commentId: entry.model.commentId
                    authorId: entry.model.authorId
                    canDelete: entry.model.canDelete
                    author: entry.model.author
                    hasThread: entry.model.hasThread
                    reactions: entry.model.reactions
                    onDeleteRequested: confirm.ask(entry.index, entry.model.mine)
                    onReactionToggled: emoji => feed.toggleReaction(entry.index, emoji)
                }
            }

            // More pages: a band with a ring while one loads. The last page: the colophon.
            footer: Item {
                width: list.width
                height: (feed.status !== "ready" ? 0 : feed.hasMore ? 56 : colophon.implicitHeight + 24) + page.chromeInset + 24
                StyledBusyIndicator {
                    objectName: "feedMore"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 28
                    height: 28
                    running: feed.status === "ready" && feed.loadingMore
                    visible: running
                    Material.accent: AppColors.accent
                }
                Column {
                    id: colophon
                    objectName: "feedColophon"
                    visible: feed.status === "ready" && !feed.hasMore && feed.total > 0
                    width: parent.width
                    topPadding: 12
                    spacing: 10
                    Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("communityEndOfDispatches")
                        color: AppColors.textMuted
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                        font.letterSpacing: AppTheme.tracking(1, text)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("communityPullToRefreshHint")
                        color: AppColors.textSecondary
                        font.family: AppTheme.serifFamily
                        font.italic: true
                        font.pixelSize: 14
                    }
                }
            }
        }
    }
}
