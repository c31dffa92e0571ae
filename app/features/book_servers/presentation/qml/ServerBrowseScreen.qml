import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookServers

// "/books/servers/:id" (with ?feed= and ?title=): one feed of a linked server. A feed of folders is a list,
// any other a grid of covers; more pages load while scrolling; folders and searches open as new pages.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/books/servers/:id"
    title: browse.barTitle

    ServerBrowseModel {
        id: browse
        objectName: "browseModel"
        serverId: page.args && page.args.serverId ? page.args.serverId : ""
        feed: page.args ? page.args.feed : undefined
        titleParam: page.args ? page.args.title : undefined
        onPushRequested: location => Navigation.push(location)
        onSheetRequested: index => page.openSheet(index)
        onNotice: message => AppNotices.showText(message)
    }
    Timer { interval: 0; running: true; onTriggered: browse.load(false) }

    function openSheet(index) {
        sheetIndex = index
        Sheets.showAdaptiveSheet(page, sheetComponent, { isScrollControlled: true })
    }
    property int sheetIndex: -1
    Component {
        id: sheetComponent
        ServerEntrySheet { model: browse; index: page.sheetIndex }
    }

    // Further pages are asked for 600 px before the end of what is loaded. The views ask a turn later: a view's
    // count changes while its model is being bound to it, and a load begun right there changed the very state
    // that binding (and the view's visible one) was being worked out from, a binding loop.
    function maybeLoadMore(view) {
        if (view && browse.canLoadMore && view.contentHeight - (view.contentY + view.height) < 600)
            browse.load(true)
    }

    Component {
        id: header
        ColumnLayout {
            width: parent ? parent.width : 0
            spacing: 12
            Item { implicitHeight: 4 }
            RemoteStatusDot {
                objectName: "statusDot"
                visible: browse.showsStatus
                Layout.leftMargin: 24
                label: browse.error === "" ? AppLocalizations.of.tr("libraryServerConnected")
                                           : AppLocalizations.of.tr("libraryServerLoadFailed")
                active: browse.error === ""
            }
            TextField {
                id: search
                objectName: "searchField"
                visible: browse.searchable
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                placeholderText: AppLocalizations.of.tr("libraryServerSearchHint")
                inputMethodHints: Qt.ImhNoAutoUppercase
                leftPadding: 40
                font: AppTheme.font(AppTheme.sansFamily, 15)
                color: AppColors.text
                background: Rectangle {
                    implicitHeight: 44
                    radius: 14
                    color: AppColors.surface
                    border.width: 1
                    border.color: search.activeFocus ? Qt.alpha(AppColors.accent, 0.6) : AppColors.border
                    AppIcon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 20; color: AppColors.textSecondary }
                }
                onAccepted: browse.runSearch(text)
            }
            Item { implicitHeight: 4 }
        }
    }
    Component {
        id: footer
        Item {
            width: parent ? parent.width : 0
            height: 56 + page.contentPadding
            Button {
                objectName: "moreRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                visible: browse.moreFailed
                flat: true
                text: AppLocalizations.of.tr("commonRetry")
                font.capitalization: Font.MixedCase
                onClicked: browse.load(true)
            }
            StyledBusyIndicator {
                objectName: "moreSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 15
                // The ring itself 18 across: the control style would pad it inward to 12.
                padding: 0
                width: 18
                height: 18
                visible: !browse.moreFailed && browse.loading && browse.feedLoaded
                running: visible
            }
        }
    }

    // The body before anything is shown: the error view, the first load, or an empty feed.
    Loader {
        anchors.fill: parent
        active: browse.error !== "" || !browse.feedLoaded || browse.count === 0
        sourceComponent: Flickable {
            contentHeight: Math.max(height + 1, state.implicitHeight + 40)
            ColumnLayout {
                id: state
                width: parent.width
                spacing: 12
                Loader { Layout.fillWidth: true; sourceComponent: header }
                StyledBusyIndicator {
                    visible: browse.error === "" && !browse.feedLoaded
                    running: visible
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 80
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "emptyFeed"
                    visible: browse.error === "" && browse.feedLoaded
                    Layout.leftMargin: 24
                    text: AppLocalizations.of.tr("libraryServerEmptyFeed")
                    font: AppTheme.font(AppTheme.sansFamily, 14.5)
                    color: AppColors.textSecondary
                }
                ColumnLayout {
                    objectName: "errorView"
                    visible: browse.error !== ""
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.topMargin: 24
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        objectName: "errorText"
                        Layout.fillWidth: true
                        text: browse.error === "auth" ? AppLocalizations.of.tr("libraryServerErrorAuth")
                              : browse.error === "slow" ? AppLocalizations.of.tr("libraryServerErrorTooSlow", browse.serverName)
                              : AppLocalizations.of.tr("libraryServerLoadFailed")
                        wrapMode: Text.WordWrap
                        font: AppTheme.font(AppTheme.sansFamily, 14.5)
                        color: AppColors.text
                    }
                    RowLayout {
                        spacing: 8
                        OutlinedButton {
                            objectName: "errorRetry"
                            text: AppLocalizations.of.tr("commonRetry")
                            onClicked: browse.load(false)
                        }
                        Button {
                            objectName: "signInAgain"
                            visible: browse.error === "auth"
                            flat: true
                            text: AppLocalizations.of.tr("libraryServerSignInAgain")
                            font.capitalization: Font.MixedCase
                            onClicked: Navigation.push("/books/servers/add?edit=" + encodeURIComponent(browse.serverId))
                        }
                    }
                }
            }
            onContentYChanged: Qt.callLater(page.maybeLoadMore, this)
        }
    }

    ListView {
        id: folders
        objectName: "folderList"
        anchors.fill: parent
        visible: browse.error === "" && browse.feedLoaded && browse.count > 0 && browse.navigation
        model: visible ? browse.entries : null
        header: header
        footer: footer
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onContentYChanged: Qt.callLater(page.maybeLoadMore, this)
        onCountChanged: Qt.callLater(page.maybeLoadMore, this)
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string title
            required property string summary
            width: ListView.view.width
            height: 64
            onClicked: browse.activate(index)
            contentItem: RowLayout {
                spacing: 14
                OutlinedGlyph { objectName: "folderRowIcon"; Layout.leftMargin: 12; name: "folder"; filled: false; size: 22; color: AppColors.textSecondary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: row.title
                        elide: Text.ElideRight
                        font: AppTheme.font(AppTheme.sansFamily, 15, 500)
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: row.summary !== ""
                        Layout.fillWidth: true
                        text: row.summary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: AppTheme.font(AppTheme.sansFamily, 12.5)
                        color: AppColors.textSecondary
                    }
                }
                AppIcon { Layout.rightMargin: 12; name: "chevron_right"; size: 20; color: AppColors.textSecondary }
            }
        }
    }

    GridView {
        id: grid
        objectName: "entryGrid"
        anchors.fill: parent
        anchors.leftMargin: 24 - 6
        anchors.rightMargin: 24 - 6
        visible: browse.error === "" && browse.feedLoaded && browse.count > 0 && !browse.navigation
        model: visible ? browse.entries : null
        header: header
        footer: footer
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        // Tiles at most 150 wide, 12 apart across and 18 down, as wide as 0.52 of their height.
        readonly property int columns: Math.max(1, Math.ceil((width + 12) / (150 + 12)))
        cellWidth: width / columns
        cellHeight: (cellWidth - 12) / 0.52 + 18
        onContentYChanged: Qt.callLater(page.maybeLoadMore, this)
        onCountChanged: Qt.callLater(page.maybeLoadMore, this)
        delegate: Item {
            id: tile
            objectName: "entryTile"
            required property int index
            required property string title
            required property string author
            required property string formatLabel
            required property string bookKey
            required property real fraction
            required property string cover
            required property string thumbnail
            width: grid.cellWidth
            height: grid.cellHeight
            Accessible.role: Accessible.Button
            Accessible.name: title
            Component.onCompleted: if (thumbnail !== "") browse.requestCover(index)
            TapHandler { onTapped: browse.activate(tile.index) }
            Column {
                x: 6
                width: parent.width - 12
                spacing: 6
                Item {
                    width: parent.width
                    height: width * 1.5
                    ServerCover {
                        anchors.fill: parent
                        title: tile.title
                        cover: tile.cover
                    }
                    Rectangle {
                        objectName: "tileBadge"
                        readonly property string badge: tile.bookKey !== ""
                            ? AppLocalizations.of.tr("catalogInLibrary").toUpperCase()
                            : tile.fraction >= 0 ? "↓ " + Math.round(tile.fraction * 100) + "%" : tile.formatLabel
                        visible: badge !== ""
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 6
                        width: badgeText.implicitWidth + 10
                        height: badgeText.implicitHeight + 4
                        radius: 4
                        color: tile.bookKey !== "" ? Qt.rgba(0x7F / 255, 0xB7 / 255, 0x7E / 255, 0x23 / 255)
                             : tile.fraction >= 0 ? AppColors.accentDim : Qt.alpha(AppColors.background, 0.7)
                        Text {
                            textFormat: Text.PlainText
                            id: badgeText
                            anchors.centerIn: parent
                            text: parent.badge
                            font: AppTheme.font(AppTheme.monoFamily, 9)
                            color: tile.bookKey !== "" ? "#7FB77E" : tile.fraction >= 0 ? AppColors.accentText : AppColors.textSecondary
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.title
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: AppTheme.font(AppTheme.serifFamily, 14)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.2)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    visible: tile.author !== ""
                    width: parent.width
                    text: tile.author
                    elide: Text.ElideRight
                    font: AppTheme.font(AppTheme.sansFamily, 11.5)
                    color: AppColors.textSecondary
                }
            }
        }
    }
}
