import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Discover

// "/discover/source/:id": one source's novels page by page, and a search of that source alone.
Rectangle {
    id: screen
    objectName: "browseScreen"
    property var args: ({})
    property BrowseModel model: BrowseModel {}
    color: AppColors.background
    function tr(key, a) {
        return a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }
    function submit() {
        if (screen.model.submit(field.text))
            field.focus = false
    }
    function closeSearch() {
        field.text = ""
        screen.model.closeSearch()
        field.focus = false
    }
    // The page host hands the route's arguments over once the screen is made: the source is taken when it
    // arrives, and nothing is asked for before.
    function takeSource() {
        const id = args && args.sourceId ? String(args.sourceId) : ""
        if (id.length > 0)
            screen.model.sourceId = id
    }
    onArgsChanged: Qt.callLater(screen.takeSource)
    Component.onCompleted: takeSource()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar: back, the source's title, open in browser.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.preferredHeight: 52
            spacing: 4
            ToolButton {
                objectName: "browseBack"
                contentItem: AppIcon { name: "arrow_back"; size: 22; color: AppColors.text }
                onClicked: Navigation.back()
            }
            Label {
                textFormat: Text.PlainText
                objectName: "browseTitle"
                Layout.fillWidth: true
                text: screen.model.title
                elide: Text.ElideRight
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            ToolButton {
                objectName: "browseOpenInBrowser"
                contentItem: AppIcon { name: "open_in_new"; size: 22; color: AppColors.text }
                ToolTip.visible: hovered
                ToolTip.text: screen.tr("discoverOpenInBrowserTooltip")
                onClicked: Navigation.push(screen.model.browserLocation())
            }
        }

        // The source's search field: typing only switches the view, submitting searches.
        TextField {
            id: field
            objectName: "browseSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.preferredHeight: 56
            placeholderText: screen.tr("discoverSearchSourceHint", screen.model.title)
            placeholderTextColor: AppColors.textMuted
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            leftPadding: 48
            rightPadding: screen.model.searchMode ? 92 : 20
            inputMethodHints: Qt.ImhNoPredictiveText
            background: Rectangle {
                radius: 28
                color: AppColors.surfaceRaised
                border.width: field.activeFocus ? 1 : 0
                border.color: AppColors.accent
            }
            onTextChanged: screen.model.textEdited(text)
            onAccepted: screen.submit()
            AppIcon {
                name: "search"
                size: 22
                color: AppColors.textMuted
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            Row {
                visible: screen.model.searchMode
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                ToolButton {
                    objectName: "browseSearchClose"
                    width: 40; height: 40
                    contentItem: AppIcon { name: "close"; size: 20; color: AppColors.textMuted }
                    onClicked: screen.closeSearch()
                }
                ToolButton {
                    objectName: "browseSearchSubmit"
                    width: 40; height: 40
                    contentItem: AppIcon { name: "search"; size: 20; color: AppColors.accent }
                    ToolTip.visible: hovered
                    ToolTip.text: screen.tr("navSearch")
                    onClicked: screen.submit()
                }
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8

            // Grid (outside search mode).
            StyledBusyIndicator {
                objectName: "browseFirstLoad"
                anchors.centerIn: parent
                visible: !screen.model.searchMode && screen.model.novelCount === 0 && screen.model.loading
                running: visible
            }
            // The first page failed: what happened, and nothing more. Leaving and opening the source again asks
            // for it again.
            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 16
                visible: !screen.model.searchMode && screen.model.novelCount === 0 && !screen.model.loading
                         && screen.model.error !== ""
                Label {
                    textFormat: Text.PlainText
                    objectName: "browseError"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppColors.textSecondary
                    text: screen.tr("commonErrorWithDetail", screen.model.error)
                }
            }
            GridView {
                id: grid
                objectName: "browseGrid"
                anchors.fill: parent
                anchors.margins: 12
                // The view lays a cell and the 8 after it side by side, so it reaches 8 past the grid's right
                // edge: the last column's trailing gap falls outside it and the row spans the whole grid.
                anchors.rightMargin: 12 - 8
                clip: true
                visible: !screen.model.searchMode && (screen.model.novelCount > 0 || (!screen.model.loading && screen.model.error === ""))
                readonly property var cell: ComponentRules.coverGridCell(width - 8, 8, 8, 0, 0, false, 9, 1)
                readonly property int columns: cell.columns
                // A hair less than a cell and its gap, since the view counts its columns as width / cellWidth
                // rounded down, and that can come out just under the column count.
                cellWidth: cell.cellWidth + 8 - 0.001
                cellHeight: cell.cellHeight + 8
                // The novels, then one progress cell while more pages may come.
                model: screen.model.cells
                ScrollBar.vertical: ScrollBar {}
                onContentYChanged: screen.model.scrolled(contentY - originY, Math.max(0, contentHeight - height))
                delegate: Item {
                    id: cellItem
                    required property int index
                    required property bool isProgress
                    required property string novelKey
                    required property string title
                    required property string coverUrl
                    required property string cdnCoverUrl
                    width: grid.cell.cellWidth
                    height: grid.cell.cellHeight
                    StyledBusyIndicator {
                        visible: cellItem.isProgress
                        running: visible
                        anchors.centerIn: parent
                        width: 32; height: 32
                    }
                    Column {
                        visible: !cellItem.isProgress
                        width: parent.width
                        spacing: 7
                        Rectangle {
                            width: parent.width
                            height: parent.width * 1.5
                            radius: 6
                            clip: true
                            color: AppColors.surfaceRaised
                            NovelCoverImage {
                                anchors.fill: parent
                                radius: parent.radius
                                coverUrl: cellItem.coverUrl
                                cdnCoverUrl: cellItem.cdnCoverUrl
                                title: ""
                                iconSize: 30
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "browseCardTitle"
                            width: parent.width
                            height: ComponentRules.gridTitleBlockHeight(1)
                            text: cellItem.title
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            // Lines 1.25 × the 12 px size apart, as the block's height counts them: a proportional
                            // line height goes by the font's own (taller) spacing and leaves room for one line only.
                            lineHeightMode: Text.FixedHeight
                            lineHeight: 15
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            color: AppColors.text
                        }
                    }
                    TapHandler {
                        enabled: !cellItem.isProgress
                        onTapped: screen.openNovel(cellItem.novelKey)
                    }
                }
            }

            // Results (search mode).
            StyledBusyIndicator {
                anchors.centerIn: parent
                visible: screen.model.searchMode && screen.model.searchPhase === "loading"
                running: visible
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 16
                visible: screen.model.searchMode && (screen.model.searchPhase === "error"
                                                     || (screen.model.searchPhase === "data" && screen.model.hits.length === 0))
                Label {
                    textFormat: Text.PlainText
                    objectName: "browseSearchMessage"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: screen.model.searchPhase === "error" ? AppColors.textSecondary : AppColors.textMuted
                    text: screen.model.searchPhase === "error" ? screen.tr("commonErrorWithDetail", screen.model.searchError)
                                                               : screen.tr("discoverNoResults")
                }
            }
            ListView {
                objectName: "browseHits"
                anchors.fill: parent
                clip: true
                visible: screen.model.searchMode && screen.model.searchPhase === "data" && screen.model.hits.length > 0
                model: screen.model.hits
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    required property var modelData
                    width: ListView.view.width
                    height: 64
                    leftPadding: 16
                    rightPadding: 16
                    background: Rectangle { color: parent.down ? AppColors.surfaceRaised : "transparent" }
                    onClicked: {
                        const location = screen.model.hitLocation(modelData.url)
                        if (location !== "")
                            Navigation.push(location)
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        AppIcon { name: "menu_book"; size: 22; color: AppColors.textMuted }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: modelData.title
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                wrapMode: Text.Wrap
                                color: AppColors.text
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 15
                            }
                            Label {
                                textFormat: Text.PlainText
                                visible: modelData.host !== ""
                                text: modelData.host
                                color: AppColors.textMuted
                                font.pixelSize: 12
                            }
                        }
                        AppIcon { name: "open_in_new"; size: 18; color: AppColors.textMuted }
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
                }
            }
        }
    }

    // The add-novel sheet, made on the first tap, resolving the tapped novel's key.
    property var addSheet: null
    function openNovel(novelKey) {
        if (!addSheet) {
            const component = Qt.createComponent("qrc:/qt/qml/Velmora/AddNovel/AddNovelSheet.qml",
                                                 Component.PreferSynchronous, screen)
            if (component.status !== Component.Ready) {
                console.warn("add-novel sheet not available:", component.errorString())
                return
            }
            addSheet = component.createObject(screen)
        }
        addSheet.open()
        addSheet.model.resolve(novelKey)
    }
}
