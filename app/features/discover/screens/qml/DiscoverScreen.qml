import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Discover

// "/discover": the novel sources in sections (list mode, with selection for hiding several at once) or a
// search for novels across the sources (search mode). The rules live in DiscoverListModel.
Rectangle {
    id: screen
    objectName: "discoverScreen"
    property var args: ({})
    property bool searchMode: false
    // Tests give a list model of their own; empty: one per list view, on the app-wide sources.
    property DiscoverListModel listModel: null
    property NovelSearchModel searchModel: null
    readonly property bool inStrip: ComponentRules.sideStrip(screen) !== null
    property var actionsPopup: null
    property var actionsTarget: ({})
    color: AppColors.background

    function tr(key, a, b) {
        return b !== undefined ? AppLocalizations.of.tr(key, a, b) : a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }
    function enterSearch() { screen.searchMode = true }
    function exitSearch() {
        if (searchLoader.item && searchLoader.item.model)
            searchLoader.item.model.clear()
        screen.forceActiveFocus()
        screen.searchMode = false
    }
    function showAddSourceSheet() { AddSourceSheets.open("", "", false) }
    // The in-app browser at a source's address (a list model's browserLocation), or at its start page.
    function openBrowser(location) {
        Navigation.push(location && location.length > 0 ? location : "/discover/browser")
    }
    // The actions of one source: hide, select several, and for custom sources remove.
    function showSourceActions(model, name, host, removeUrl) {
        screen.actionsTarget = { model: model, name: name, host: host, removeUrl: removeUrl || "" }
        screen.actionsPopup = Sheets.showAdaptiveSheet(screen, actionsSheet, {})
    }

    MaxWidthContent {
        anchors.fill: parent
        maxWidth: 1160
        // The two modes cross-fade: the view that leaves stays (without input) until it has faded out, and
        // only then goes, with its state.
        Loader {
            id: listLoader
            anchors.fill: parent
            opacity: screen.searchMode ? 0 : 1
            active: !screen.searchMode || opacity > 0
            visible: opacity > 0
            enabled: !screen.searchMode
            sourceComponent: listComponent
            Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 180 } }
        }
        Loader {
            id: searchLoader
            anchors.fill: parent
            opacity: screen.searchMode ? 1 : 0
            active: screen.searchMode || opacity > 0
            visible: opacity > 0
            enabled: screen.searchMode
            sourceComponent: searchComponent
            Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 180 } }
        }
    }

    Component {
        id: searchComponent
        NovelSearchScreen {
            id: searchView
            objectName: "discoverSearchView"
            color: "transparent"
            discoverLook: true
            backAction: screen.exitSearch
            // Made here, so it goes with the view when search mode ends.
            model: screen.searchModel ? screen.searchModel : ownSearchModel.createObject(searchView)
            Component { id: ownSearchModel; NovelSearchModel {} }
        }
    }

    Component {
        id: listComponent
        Item {
            id: listRoot
            objectName: "discoverList"
            // Made here, so each return to list mode starts with a fresh filter, languages and selection.
            readonly property DiscoverListModel model: screen.listModel ? screen.listModel : ownModel.createObject(listRoot)
            Component { id: ownModel; DiscoverListModel {} }
            Component.onCompleted: {
                model.setWidth(width)
                // A list view starts afresh: no filter, every language open, no selection.
                if (screen.listModel) {
                    screen.listModel.exitSelection()
                    screen.listModel.filter = ""
                }
            }
            onWidthChanged: model.setWidth(width)
            onModelChanged: model.setWidth(width)
            Shortcut {
                sequences: [StandardKey.Back, "Back", StandardKey.Cancel]
                enabled: listRoot.model.selectionMode
                onActivated: listRoot.model.back()
            }

            // The catalogue failed: the header, the message and retry.
            Loader {
                active: listRoot.model.loadState === "error"
                anchors.fill: parent
                sourceComponent: errorState
            }
            Component {
                id: errorState
                ColumnLayout {
                    spacing: 0
                    // The same space above the header as over the list, so a failure does not move it.
                    Item { Layout.preferredHeight: 8 }
                    Header {
                        Layout.fillWidth: true
                        page: screen
                        listModel: listRoot.model
                        count: 0
                        review: false
                        canSelect: false
                        addButton: false
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Column {
                            anchors.centerIn: parent
                            spacing: 16
                            Label {
                                textFormat: Text.PlainText
                                objectName: "discoverLoadFailed"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: screen.tr("discoverSourcesLoadFailed")
                                color: AppColors.textSecondary
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 15
                            }
                            AccentButton {
                                objectName: "discoverRetry"
                                anchors.horizontalCenter: parent.horizontalCenter
                                topInset: 0; bottomInset: 0 // the face 16 below the line, not the style's insets further
                                height: 36 // the style's face height; without the insets the item is the face
                                text: screen.tr("commonRetry")
                                font.capitalization: Font.MixedCase
                                highlighted: true
                                onClicked: listRoot.model.retry()
                            }
                        }
                    }
                }
            }

            ListView {
                id: list
                objectName: "discoverRows"
                visible: listRoot.model.loadState !== "error"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.DragOverBounds
                model: listRoot.model.rows
                ScrollBar.vertical: ScrollBar {}
                header: Column {
                    width: list.width
                    spacing: 0
                    Item { width: 1; height: 8 }
                    Header {
                        visible: !listRoot.model.selectionMode
                        width: parent.width
                        page: screen
                        listModel: listRoot.model
                        count: listRoot.model.count
                        review: listRoot.model.underReview
                        canSelect: listRoot.model.count >= 1
                        addButton: true
                    }
                    SelectionHeader {
                        visible: listRoot.model.selectionMode
                        width: parent.width
                        height: visible ? 64 : 0
                        listModel: listRoot.model
                    }
                    SourceSearchField {
                        objectName: "discoverFilter"
                        x: 16
                        width: parent.width - 32
                        text: listRoot.model.filter
                        onEdited: (value) => listRoot.model.filter = value
                    }
                    Item { width: 1; height: 8 }
                }
                footer: Item { width: list.width; height: 24 }
                delegate: Loader {
                    id: row
                    required property var modelData
                    width: ListView.view.width
                    sourceComponent: modelData.type === "header" ? headerRow
                                   : modelData.type === "tiles" ? tilesRow
                                   : modelData.type === "noMatch" ? noMatchRow
                                   : actionsRow
                    Component { id: headerRow; SectionHeader { rowData: row.modelData; listModel: listRoot.model } }
                    Component { id: tilesRow; TileRow { rowData: row.modelData; listModel: listRoot.model; page: screen } }
                    Component { id: noMatchRow; NoMatch { rowData: row.modelData } }
                    Component { id: actionsRow; ActionTiles { listModel: listRoot.model; page: screen } }
                }
            }
            TopEdgeFade {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 20
                visible: listRoot.model.loadState !== "error"
            }
        }
    }

    // The header: title and count, then search, select, source browser and add source.
    component Header: RowLayout {
        id: header
        property Item page
        property DiscoverListModel listModel
        property int count
        property bool review
        property bool canSelect
        property bool addButton
        objectName: "discoverHeader"
        spacing: 4
        Item { Layout.preferredWidth: 12 }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 10
            spacing: 0
            Label {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("discoverHeaderTitle")
                color: AppColors.text
                font.family: AppTheme.serifFamily
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
            Label {
                textFormat: Text.PlainText
                objectName: "discoverCount"
                text: AppLocalizations.of.tr("discoverSourceCount", count)
                color: AppColors.textMuted
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.letterSpacing: AppTheme.tracking(1, text)
            }
        }
        // The actions keep to the right.
        Item { Layout.fillWidth: true }
        HeaderIconButton {
            objectName: "discoverSearchAction"
            visible: !review && !(page && page.inStrip)
            icon: "search"
            tooltip: AppLocalizations.of.tr("discoverSearchNovels")
            onTapped: page.enterSearch()
        }
        HeaderIconButton {
            objectName: "discoverSelectAction"
            visible: canSelect && !(page && page.inStrip)
            icon: "checklist"
            tooltip: AppLocalizations.of.tr("discoverSelectSources")
            onTapped: listModel.enterSelection("")
        }
        HeaderIconButton {
            objectName: "discoverBrowserAction"
            visible: !(page && page.inStrip)
            icon: "public"
            tooltip: AppLocalizations.of.tr("discoverSourceBrowserTooltip")
            onTapped: page.openBrowser("")
        }
        Button {
            objectName: "discoverAddSourceButton"
            visible: addButton && !(page && page.inStrip)
            Layout.leftMargin: 8
            Layout.rightMargin: 12
            leftPadding: 12
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            background: Rectangle { radius: 8; color: AppColors.accent }
            contentItem: Row {
                spacing: 4
                AppIcon { name: "add"; size: 18; color: AppColors.onAccent; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("discoverAddSource")
                    color: AppColors.onAccent
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: page.showAddSourceSheet()
        }
        Item { visible: !addButton || (page && page.inStrip); Layout.preferredWidth: 12 }
        // In the side strip the same actions stand in the strip's top slot, without the add-source button.
        Loader {
            active: header.visible && !!header.page && header.page.inStrip
            Layout.preferredWidth: 0
            Layout.preferredHeight: 0
            sourceComponent: Component {
                DockActionSlot {
                    Column {
                        spacing: 8
                        GlassIconButton {
                            visible: !header.review
                            icon: "search"
                            tooltip: AppLocalizations.of.tr("discoverSearchNovels")
                            onTapped: header.page.enterSearch()
                        }
                        GlassIconButton {
                            visible: header.canSelect
                            icon: "checklist"
                            tooltip: AppLocalizations.of.tr("discoverSelectSources")
                            onTapped: header.listModel.enterSelection("")
                        }
                        GlassIconButton {
                            icon: "public"
                            tooltip: AppLocalizations.of.tr("discoverSourceBrowserTooltip")
                            onTapped: header.page.openBrowser("")
                        }
                    }
                }
            }
        }
    }

    component SelectionHeader: RowLayout {
        property DiscoverListModel listModel
        objectName: "discoverSelectionHeader"
        spacing: 4
        height: 64
        Item { Layout.preferredWidth: 8 }
        HeaderIconButton {
            objectName: "selectionClose"
            icon: "close"
            tooltip: AppLocalizations.of.tr("commonCancel")
            onTapped: listModel.exitSelection()
        }
        Label {
            textFormat: Text.PlainText
            objectName: "selectionTitle"
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("discoverSelectedCount", listModel ? listModel.selectedCount : 0)
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        HeaderIconButton {
            objectName: "selectionToggleAll"
            icon: listModel && listModel.allSelected ? "deselect" : "select_all"
            tooltip: AppLocalizations.of.tr("backupSelectAll")
            onTapped: listModel.toggleSelectAll()
        }
        Button {
            objectName: "selectionHide"
            enabled: !!listModel && listModel.selectedCount > 0
            Layout.rightMargin: 12
            leftPadding: 12
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            background: Rectangle { radius: 8; color: AppColors.accent; opacity: parent.enabled ? 1 : 0.4 }
            contentItem: Row {
                spacing: 4
                AppIcon { name: "visibility_off"; size: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("discoverHideAction")
                    color: "white"
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: listModel.hideSelected()
        }
    }

    component NoMatch: Label {
        textFormat: Text.PlainText
        property var rowData
        objectName: "discoverNoMatch"
        topPadding: 32
        bottomPadding: 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: AppLocalizations.of.tr("discoverNoSourcesMatch", rowData.text)
        color: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
    }

    // A section header: favourites, top picks, a language, custom, hidden.
    component SectionHeader: ScreenReaderAutoScroll {
        property var rowData
        property DiscoverListModel listModel
        readonly property bool collapsible: rowData.section === "language" || rowData.section === "hidden"
        label: headerTitle.text
        implicitHeight: 44
        Item {
            anchors.fill: parent
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                spacing: 8
                AppIcon {
                    visible: collapsible
                    name: "expand_more"
                    size: 18
                    color: AppColors.textMuted
                    rotation: rowData.collapsed ? -90 : 0
                    Behavior on rotation { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 180 } }
                }
                AppIcon {
                    visible: rowData.section !== "language" && rowData.section !== "custom"
                    name: rowData.section === "favorites" ? "bookmark" : rowData.section === "top" ? "star" : "visibility_off"
                    size: 18
                    color: rowData.section === "hidden" ? AppColors.textMuted : AppColors.accent
                }
                Label {
                    textFormat: Text.PlainText
                    id: headerTitle
                    text: rowData.section === "favorites" ? AppLocalizations.of.tr("discoverSectionFavorites")
                        : rowData.section === "top" ? AppLocalizations.of.tr("discoverSectionTopPicks")
                        : rowData.section === "custom" ? AppLocalizations.of.tr("discoverSectionCustom")
                        : rowData.section === "hidden" ? AppLocalizations.of.tr("discoverSectionHidden")
                        : rowData.title
                    color: AppColors.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    visible: rowData.section !== "custom"
                    radius: 8
                    implicitWidth: countLabel.implicitWidth + 12
                    implicitHeight: 18
                    color: rowData.section === "favorites" || rowData.section === "top" ? Qt.alpha(AppColors.accent, 0.14) : AppColors.surfaceRaised
                    Label {
                        textFormat: Text.PlainText
                        id: countLabel
                        anchors.centerIn: parent
                        text: rowData.count
                        color: rowData.section === "favorites" || rowData.section === "top" ? AppColors.accentInk : AppColors.textSecondary
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                    }
                }
                Item { Layout.fillWidth: true }
                Label {
                    textFormat: Text.PlainText
                    visible: rowData.section === "language"
                    text: rowData.code
                    color: AppColors.textMuted
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: collapsible
                cursorShape: collapsible ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: rowData.section === "hidden" ? listModel.toggleHiddenSection() : listModel.toggleLanguage(rowData.rawCode)
            }
        }
    }

    // One grid row of tiles.
    component TileRow: Item {
        id: tileRow
        property var rowData
        property DiscoverListModel listModel
        property Item page
        readonly property int columns: listModel ? listModel.columns : 1
        readonly property real tileWidth: (width - 32 - 8 * (columns - 1)) / columns
        readonly property int topInset: rowData && rowData.first ? 4 : 3
        readonly property int bottomInset: rowData && rowData.last ? 4 : 3
        implicitHeight: topInset + 62 + bottomInset
        Row {
            x: 16
            y: tileRow.topInset
            spacing: 8
            Repeater {
                model: tileRow.rowData ? tileRow.rowData.tiles : []
                delegate: Loader {
                    id: cell
                    required property var modelData
                    width: tileRow.tileWidth
                    height: 62
                    sourceComponent: modelData.kind === "skeleton" ? skeletonCell : modelData.kind === "hidden" ? hiddenCell : sourceCell
                    Component { id: skeletonCell; SkeletonTile {} }
                    Component { id: hiddenCell; HiddenTile { tile: cell.modelData; listModel: tileRow.listModel } }
                    Component { id: sourceCell; SourceTile { tile: cell.modelData; listModel: tileRow.listModel; page: tileRow.page } }
                }
            }
        }
    }

    component SkeletonTile: Rectangle {
        objectName: "sourceSkeleton"
        radius: 12
        color: AppColors.surface
        Rectangle { x: 11; y: 11; width: 40; height: 40; radius: 8; color: Qt.alpha(AppColors.hairline, 0.4) }
        Rectangle { x: 63; y: 15; width: Math.min(150, parent.width - 75); height: 11; radius: 4; color: Qt.alpha(AppColors.hairline, 0.4) }
        Rectangle { x: 63; y: 33; width: Math.min(90, parent.width - 75); height: 9; radius: 4; color: Qt.alpha(AppColors.hairline, 0.4) }
    }

    // A catalogue or custom source.
    component SourceTile: Rectangle {
        id: sourceTile
        property var tile
        property DiscoverListModel listModel
        property Item page
        objectName: "sourceTile_" + tile.host
        readonly property bool custom: tile.kind === "custom"
        readonly property color tint: custom || tile.tint === "" ? AppColors.accent : tile.tint
        radius: 12
        color: tile.selected ? Qt.alpha(AppColors.accent, 0.12) : AppColors.surface
        border.width: custom ? 0.5 : 0
        border.color: Qt.alpha(AppColors.accent, 0.25)
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 11
            anchors.rightMargin: 8
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 8
                color: Qt.alpha(sourceTile.tint, 0.14)
                clip: true
                Image {
                    id: favicon
                    anchors.fill: parent
                    visible: !custom && tile.faviconUrl !== "" && status === Image.Ready
                    source: !custom ? tile.faviconUrl : ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    sourceSize.width: 80
                }
                AppIcon {
                    visible: custom
                    anchors.centerIn: parent
                    name: "public"
                    size: 18
                    color: AppColors.accent
                }
                Label {
                    textFormat: Text.PlainText
                    visible: !sourceTile.custom && (tile.faviconUrl === "" || favicon.status === Image.Error)
                    anchors.centerIn: parent
                    text: tile.letter
                    color: sourceTile.tint
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 18
                    font.bold: true
                }
            }
            ColumnLayout {
                // Takes what the icon and the star leave; the name is cut rather than pushing the star out.
                Layout.fillWidth: true
                spacing: 2
                // The badge follows the name; a long name is cut to leave it room.
                Item {
                    id: nameRow
                    Layout.fillWidth: true
                    implicitHeight: nameLabel.implicitHeight
                    Label {
                        id: nameLabel
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, nameRow.width - (badge.visible ? badge.width + 6 : 0))
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        id: badge
                        objectName: "customBadge"
                        visible: tile.customBadge
                        x: nameLabel.width + 6
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 4
                        width: badgeText.implicitWidth + 8
                        height: 15
                        color: Qt.alpha(AppColors.accent, 0.12)
                        Label {
                            textFormat: Text.PlainText
                            id: badgeText
                            anchors.centerIn: parent
                            text: AppLocalizations.of.tr("discoverBadgeCustom")
                            color: AppColors.accentInk
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppIcon { name: "public"; size: 11; color: AppColors.textMuted }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: tile.host
                        elide: Text.ElideRight
                        color: AppColors.textMuted
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                    }
                }
            }
            AppIcon {
                visible: !!listModel && listModel.selectionMode
                name: tile.selected ? "check_circle" : "radio_button_unchecked"
                size: 22
                color: tile.selected ? AppColors.accent : AppColors.textMuted
            }
            HeaderIconButton {
                objectName: "favoriteToggle"
                visible: !listModel || !listModel.selectionMode
                implicitWidth: 36
                implicitHeight: 36
                icon: tile.favorite ? "star" : "star_border"
                color: tile.favorite ? AppColors.accent : AppColors.textMuted
                onTapped: listModel.toggleFavorite(tile.host, tile.favorite)
            }
        }
        MouseArea {
            anchors.fill: parent
            z: -1
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onClicked: (mouse) => {
                if (listModel.selectionMode) {
                    if (mouse.button === Qt.LeftButton)
                        listModel.toggleSelected(tile.host)
                } else if (mouse.button === Qt.RightButton) {
                    page.showSourceActions(listModel, tile.name, tile.host, custom ? tile.url : "")
                } else {
                    page.openBrowser(listModel.browserLocation(tile.url))
                }
            }
            onPressAndHold: {
                if (!listModel.selectionMode)
                    page.showSourceActions(listModel, tile.name, tile.host, custom ? tile.url : "")
            }
        }
    }

    component HiddenTile: Rectangle {
        property var tile
        property DiscoverListModel listModel
        objectName: "hiddenTile_" + tile.host
        radius: 12
        color: Qt.alpha(AppColors.surface, 0.5)
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12
            AppIcon { name: "visibility_off"; size: 20; color: AppColors.textMuted }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: tile.name; elide: Text.ElideRight; color: AppColors.textMuted; font.family: AppTheme.sansFamily; font.pixelSize: 14 }
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: tile.host; elide: Text.ElideRight; color: AppColors.textMuted; font.family: AppTheme.monoFamily; font.pixelSize: 11 }
            }
            Label {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("discoverUnhideSource")
                color: AppColors.accentInk
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: listModel.unhide(tile.host)
        }
    }

    // The three action tiles at the end of an unfiltered list.
    component ActionTiles: Column {
        property Item page
        property DiscoverListModel listModel
        objectName: "discoverActionTiles"
        topPadding: 16
        spacing: 8
        Repeater {
            model: [
                { id: "add", icon: "add", title: "discoverAddCustomSourceTitle", subtitle: "discoverAddCustomSourceSubtitle", dashed: true },
                { id: "browser", icon: "public", title: "discoverOpenBrowserTitle", subtitle: "discoverOpenBrowserSubtitle", dashed: false },
                { id: "request", icon: "send", outlined: true, title: "discoverRequestSourceTitle", subtitle: "discoverRequestSourceSubtitle", dashed: false }
            ]
            delegate: ScreenReaderAutoScroll {
                required property var modelData
                x: 16
                width: parent.width - 32
                implicitHeight: 64
                label: AppLocalizations.of.tr(modelData.title)
                Item {
                    objectName: "actionTile_" + modelData.id
                    anchors.fill: parent
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        border.width: modelData.dashed ? 0 : 0.5
                        border.color: AppColors.border
                    }
                    // Dashes of 5 with gaps of 4 along the rounded outline.
                    Canvas {
                        visible: modelData.dashed
                        anchors.fill: parent
                        property color stroke: AppColors.border
                        onStrokeChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.strokeStyle = stroke
                            ctx.lineWidth = 1
                            ctx.setLineDash([5, 4])
                            const w = width - 1, h = height - 1, r = 12
                            ctx.beginPath()
                            ctx.roundedRect(0.5, 0.5, w, h, r, r)
                            ctx.stroke()
                        }
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 12
                        Rectangle {
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            radius: 9
                            color: Qt.alpha(AppColors.accent, 0.12)
                            OutlinedGlyph { objectName: "actionTileIcon"; anchors.centerIn: parent; name: modelData.icon; filled: !modelData.outlined; size: 20; color: AppColors.accent }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr(modelData.title); color: AppColors.text; font.family: AppTheme.sansFamily; font.pixelSize: 14; font.weight: Font.DemiBold }
                            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: AppLocalizations.of.tr(modelData.subtitle); elide: Text.ElideRight; color: AppColors.textMuted; font.family: AppTheme.sansFamily; font.pixelSize: 12 }
                        }
                        AppIcon { name: "arrow_forward"; size: 18; color: AppColors.textMuted }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (modelData.id === "add")
                                page.showAddSourceSheet()
                            else if (modelData.id === "browser")
                                page.openBrowser("")
                            else
                                listModel.requestSource()
                        }
                    }
                }
            }
        }
    }

    // The actions sheet of one source.
    Component {
        id: actionsSheet
        SourceActionsSheet {
            target: screen.actionsTarget
            onCloseRequested: if (screen.actionsPopup) screen.actionsPopup.done(null)
            onRemoveAsked: t => removeDialog.ask(t)
        }
    }

    AppDialog {
        id: removeDialog
        objectName: "removeSourceDialog"
        property var target: ({})
        function ask(t) {
            removeDialog.target = t
            removeDialog.open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        // A fixed width lets a long name wrap instead of widening the dialog.
        width: Math.min(420, parent ? parent.width - 48 : 420)
        modal: true
        title: screen.tr("discoverRemoveSourceTitle")
        Label {
            textFormat: Text.PlainText
            width: removeDialog.availableWidth
            text: screen.tr("discoverRemoveSourceBody", removeDialog.target.name || "")
            color: AppColors.text
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "removeSourceCancel"
                text: screen.tr("commonCancel")
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "removeSourceConfirm"
                text: screen.tr("commonRemove")
                font.capitalization: Font.MixedCase
                Material.foreground: "#C97B6B"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: removeDialog.target.model.removeCustom(removeDialog.target.removeUrl)
    }
}
