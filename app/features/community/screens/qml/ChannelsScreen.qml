import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community
import Velmora.Community.Screens

// "/channels" and the community tab: the channel list, the community feed entry at its end, and for
// administrators the archived toggle, "New channel" and each channel's menu. On the tab, from 960 wide, the
// chosen channel (or the feed) shows beside the list instead of being pushed.
Rectangle {
    id: screen
    objectName: "channelsScreen"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    property var args: ({})
    property bool canGoBack: StackView.view !== null && StackView.index > 0
    property real chromeInset: 0
    readonly property bool onTab: args !== undefined && args !== null && args.communityTab === true
    readonly property bool twoPane: onTab && width >= 960 && channelsModel.status === "ready" && channelsModel.channels.length > 0
    property string selectedId: ""
    readonly property string resolvedId: twoPane ? channelsModel.resolveSelected(selectedId) : ""
    color: AppColors.background

    ChannelsScreenModel {
        id: channelsModel
        shown: screen.visible
        onToast: text => AppNotices.showText(text)
    }

    function openById(id) {
        if (twoPane) {
            selectedId = id
            return
        }
        Navigation.push(id === "__feed__" ? "/community" : "/channels/" + encodeURIComponent(id))
    }
    function openMenu(channel) {
        if (!channelsModel.isAdmin)
            return
        menuSheetChannel = channel
        Sheets.showAdaptiveSheet(screen, adminMenu, { backgroundColor: AppColors.background }).finished.connect(action => {
            const c = channel
            if (!action)
                return
            if (action === "edit")
                openEditor(c.id)
            else if (action === "toggleLock")
                channelsModel.toggleLock(c.id)
            else if (action === "toggleArchive")
                channelsModel.toggleArchive(c.id)
            else if (action === "delete")
                confirm.ask(AppLocalizations.of.tr("socialDeleteChannelTitle"),
                            AppLocalizations.of.tr("socialDeleteChannelBody", c.slug),
                            AppLocalizations.of.tr("commonDelete"), () => channelsModel.deleteChannel(c.id))
        })
    }
    property var menuSheetChannel: ({})
    function openEditor(channelId) {
        editorChannelId = channelId
        const popup = Sheets.showAdaptiveSheet(screen, editorSheet, { isScrollControlled: true, backgroundColor: AppColors.background })
        // The page colour follows a change of theme while the sheet is open, as its text does.
        popup.backgroundColor = Qt.binding(() => AppColors.background)
    }
    property string editorChannelId: ""

    Item {
        id: listPane
        width: screen.twoPane ? 340 : parent.width
        height: parent.height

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
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                x: back.visible ? 52 : 20
                text: AppLocalizations.of.tr("socialChannelsTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppColors.text
            }
            ToolButton {
                objectName: "archivedToggle"
                visible: channelsModel.isAdmin
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                ToolTip.visible: hovered
                ToolTip.text: channelsModel.showArchived ? AppLocalizations.of.tr("socialHideArchived") : AppLocalizations.of.tr("socialShowArchived")
                contentItem: AppIcon { name: channelsModel.showArchived ? "unarchive" : "archive"; size: 22; color: AppColors.textSecondary }
                onClicked: channelsModel.showArchived = !channelsModel.showArchived
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        }

        // Pulling down asks the service for the list again, over the list and over its error alike; the
        // ring stays until the answer.
        PullActions {
            id: pull
            objectName: "channelsPull"
            anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
            flickable: list.visible ? list : errorView
            refreshEnabled: channelsModel.status !== "loading"
            refreshes: channelsModel
        ListView {
            id: list
            objectName: "channelList"
            anchors.fill: parent
            flickableDirection: Flickable.VerticalFlick
            clip: true
            visible: channelsModel.status === "ready"
            model: channelsModel.status === "ready" ? channelsModel.channels : []
            header: Column {
                width: ListView.view.width
                visible: channelsModel.channels.length === 0
                height: visible ? implicitHeight : 0
                topPadding: 48
                spacing: 8
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "forum"; size: 40; color: AppColors.textMuted }
                Text {
                    textFormat: Text.PlainText
                    objectName: "noChannels"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("socialNoChannelsYet")
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.pixelSize: 17
                    color: AppColors.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("socialNoChannelsHint")
                    font.pixelSize: 12
                    color: AppColors.textMuted
                    bottomPadding: 20
                }
                Rectangle { x: 20; width: parent.width - 40; height: 0.5; antialiasing: true; color: AppColors.hairline }
            }
            delegate: Column {
                width: ListView.view.width
                ChannelTile {
                    objectName: "channelRow_" + modelData.id
                    width: parent.width
                    channel: modelData
                    hasNew: modelData.hasNew
                    highlighted: screen.twoPane && screen.resolvedId === modelData.id
                    menuEnabled: channelsModel.isAdmin
                    onOpened: screen.openById(modelData.id)
                    onMenuRequested: screen.openMenu(modelData)
                }
                Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            }
            footer: Item {
                id: feedRow
                objectName: "communityFeedRow"
                width: ListView.view.width
                height: feedColumn.implicitHeight + 28
                Rectangle {
                    anchors.fill: parent
                    color: screen.twoPane && screen.resolvedId === "__feed__"
                           ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10)
                           : (feedArea.containsMouse ? AppColors.hairline : "transparent")
                }
                Text {
                    textFormat: Text.PlainText
                    id: feedGlyph
                    x: 20
                    width: 28
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "✦"
                    font.pixelSize: 18
                    color: AppColors.accentInk
                }
                Column {
                    id: feedColumn
                    anchors { left: feedGlyph.right; leftMargin: 12; right: parent.right; rightMargin: 40; verticalCenter: parent.verticalCenter }
                    spacing: 3
                    Row {
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("socialCommunityFeedTitle")
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: AppColors.text
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: feedTag.implicitWidth + 10
                            height: 16
                            radius: 8
                            color: AppColors.accentDim
                            Text {
                                textFormat: Text.PlainText
                                id: feedTag
                                anchors.centerIn: parent
                                text: AppLocalizations.of.tr("socialFeedTag")
                                font.family: AppTheme.monoFamily
                                font.pixelSize: 9
                                font.capitalization: Font.AllUppercase
                                color: AppColors.accentText
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: AppLocalizations.of.tr("socialCommunityFeedSubtitle")
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: AppColors.textSecondary
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                    text: "›"
                    font.pixelSize: 20
                    color: AppColors.textMuted
                }
                MouseArea {
                    id: feedArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: screen.openById("__feed__")
                }
            }
            Item { height: 96 }
        }
        Flickable {
            id: errorView
            visible: channelsModel.status === "error" || channelsModel.status === "notFound"
            anchors.fill: parent
            flickableDirection: Flickable.VerticalFlick
            contentHeight: height
        Column {
            objectName: "channelsError"
            anchors.centerIn: parent
            spacing: 12
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 36; color: AppColors.textMuted }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: channelsModel.status === "notFound" ? AppLocalizations.of.tr("socialNoChannelsYet") : AppLocalizations.of.tr("socialErrorLoadChannels")
                color: AppColors.textSecondary
                font.pixelSize: 14
            }
            SocialRetryButton {
                objectName: "channelsRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                onClicked: channelsModel.refresh()
            }
        }
        }
        }

        StyledBusyIndicator {
            objectName: "channelsLoading"
            anchors.centerIn: parent
            running: channelsModel.status === "loading"
            visible: running
        }

        AccentButton {
            objectName: "newChannel"
            visible: channelsModel.isAdmin
            anchors { right: parent.right; bottom: parent.bottom; margins: 20; bottomMargin: 20 + screen.chromeInset }
            text: AppLocalizations.of.tr("socialNewChannelAction")
            iconName: "add"
            onClicked: screen.openEditor("")
        }
    }

    Rectangle {
        visible: screen.twoPane
        x: listPane.width
        width: 1
        height: parent.height
        color: AppColors.hairline
    }
    Loader {
        id: detailPane
        objectName: "detailPane"
        active: screen.twoPane
        x: listPane.width + 1
        width: parent.width - x
        height: parent.height
        // A new detail from scratch each time the chosen row changes.
        property string shownId: screen.resolvedId
        onShownIdChanged: {
            if (!active)
                return
            sourceComponent = undefined
            sourceComponent = shownId === "__feed__" ? feedPane : channelPane
        }
        onActiveChanged: if (active) sourceComponent = shownId === "__feed__" ? feedPane : channelPane
    }
    Component {
        id: channelPane
        ChannelDetailScreen { args: ({ channelId: screen.resolvedId }) }
    }
    Component {
        id: feedPane
        Loader { source: "qrc:/qt/qml/Velmora/Comments/CommunityFeedScreen.qml" }
    }

    SocialConfirmDialog { id: confirm }

    Component {
        id: editorSheet
        ChannelEditorSheet { channelId: screen.editorChannelId }
    }
    Component {
        id: adminMenu
        Column {
            id: menuColumn
            objectName: "channelAdminMenu"
            readonly property var channel: screen.menuSheetChannel
            width: 380
            padding: 8
            component MenuRow: ItemDelegate {
                id: menuRow
                property string glyph
                property string subtitle: ""
                property color tint: AppColors.text
                property string menuAction
                width: 364
                contentItem: Row {
                    spacing: 14
                    AppIcon { name: menuRow.glyph; size: 20; color: menuRow.tint; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text { textFormat: Text.PlainText; text: menuRow.text; color: menuRow.tint; font.pixelSize: 14 }
                        Text {
                            textFormat: Text.PlainText
                            visible: text.length > 0
                            text: menuRow.subtitle
                            color: AppColors.textMuted
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            width: 300
                        }
                    }
                }
                onClicked: Sheets.close(menuColumn, menuAction)
            }
            MenuRow { objectName: "menuEdit"; glyph: "edit"; text: AppLocalizations.of.tr("socialEditChannelAction"); menuAction: "edit" }
            MenuRow {
                objectName: "menuLock"
                glyph: menuColumn.channel.locked ? "lock_open" : "lock"
                text: menuColumn.channel.locked ? AppLocalizations.of.tr("socialUnlockChannelAction") : AppLocalizations.of.tr("socialLockChannelAction")
                subtitle: AppLocalizations.of.tr("socialLockedChannelsHint")
                menuAction: "toggleLock"
            }
            MenuRow {
                objectName: "menuArchive"
                glyph: menuColumn.channel.archived ? "unarchive" : "archive"
                text: menuColumn.channel.archived ? AppLocalizations.of.tr("socialUnarchiveChannelAction") : AppLocalizations.of.tr("socialArchiveChannelAction")
                menuAction: "toggleArchive"
            }
            MenuRow { objectName: "menuDelete"; glyph: "delete"; tint: "#C97B6B"; text: AppLocalizations.of.tr("socialDeleteChannelAction"); menuAction: "delete" }
        }
    }
}
