import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Theme
import Velmora.Achievements

// The whole collection over the window: the earned count with a thin bar, the group chips and one grid per
// group. A tile opens the family's detail sheet; leaving the page marks every unlock as seen.
Popup {
    id: screen
    objectName: "achievementsScreen"
    property AchievementsModel model
    // Which group the chips show (-1: all).
    property int filter: -1
    signal shareRequested(string familyId)

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    // A page, not a dialog: nothing dims the caption strip above it.
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: AppColors.background }
    onOpened: filter = -1
    onClosed: if (model) model.markAllSeen()

    property string detailFamily: ""
    function openDetail(familyId) {
        detailFamily = familyId
        Sheets.showAdaptiveSheet(body, detailContent, {
            backgroundColor: "transparent",
            isScrollControlled: true,
            constraints: { maxWidth: 480 }
        })
    }
    Component {
        id: detailContent
        AchievementDetailSheet {
            id: sheet
            model: screen.model
            familyId: screen.detailFamily
            onCloseRequested: Sheets.close(sheet, null)
            onShareRequested: id => { Sheets.close(sheet, null); screen.shareRequested(id) }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        AchievementPageHeader {
            Layout.fillWidth: true
            title: AppLocalizations.of.tr("achTitle")
            onBackRequested: screen.close()
        }
        Flickable {
            id: body
            objectName: "achievementsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight + 44
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            // The page's frame is at most 760 wide on the desktop; the grid is laid out in it.
            readonly property real frame: Math.min(width, 760)
            readonly property real content: screen.model ? screen.model.contentWidthFor(frame) : frame - 40
            readonly property int columns: screen.model ? screen.model.columnsFor(frame) : 3
            Column {
                id: list
                visible: screen.model && screen.model.loaded
                x: (body.width - body.content) / 2
                y: 4
                width: body.content
                spacing: 0
                // Walked by a screen reader, the earned line is one stop that scrolls into view.
                Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([earnedRow])
                RowLayout {
                    id: earnedRow
                    objectName: "earnedRow"
                    width: parent.width
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        objectName: "earnedOf"
                        text: screen.model ? screen.model.earnedOfText : ""
                        font: AppTheme.font(AppTheme.sansFamily, 13)
                        color: AppColors.textSecondary
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        height: 2
                        radius: 1
                        color: AppColors.hairline
                        Accessible.ignored: true
                        Rectangle {
                            objectName: "earnedBar"
                            height: parent.height
                            radius: 1
                            color: AppColors.eink ? AppColors.text : "#D6A96F"
                            width: screen.model && screen.model.total > 0
                                   ? parent.width * screen.model.earnedCount / screen.model.total : 0
                        }
                    }
                }
                Item { width: 1; height: 18 }
                Flickable {
                    width: parent.width
                    height: chips.height
                    contentWidth: chips.width
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    Row {
                        id: chips
                        spacing: 8
                        AchievementChip {
                            objectName: "chipAll"
                            text: AppLocalizations.of.tr("libraryCategoryAll")
                            selected: screen.filter < 0
                            onClicked: screen.filter = -1
                        }
                        Repeater {
                            model: screen.model ? screen.model.groups : []
                            AchievementChip {
                                objectName: "chip" + modelData.group
                                text: modelData.label
                                hasDot: true
                                dot: modelData.dot
                                selected: screen.filter === modelData.group
                                onClicked: screen.filter = selected ? -1 : modelData.group
                            }
                        }
                    }
                }
                Repeater {
                    model: screen.model ? screen.model.groups : []
                    Column {
                        id: section
                        readonly property int group: modelData.group
                        readonly property var standings: (screen.model ? screen.model.tiles : []).filter(t => t.group === group)
                        visible: screen.filter < 0 || screen.filter === group
                        width: list.width
                        spacing: 0
                        Item { width: 1; height: 22 }
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.label.toUpperCase()
                            font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(1.4, text))
                            color: AppColors.textSecondary
                        }
                        Item { width: 1; height: 10 }
                        Grid {
                            objectName: "grid" + section.group
                            columns: body.columns
                            rowSpacing: 10
                            columnSpacing: 0
                            Repeater {
                                model: section.standings
                                // Each tile its own screen-reader and keyboard stop, scrolled into view when reached.
                                ScreenReaderAutoScroll {
                                    width: list.width / body.columns
                                    height: tile.implicitHeight
                                    label: modelData.a11y
                                    Keys.onReturnPressed: screen.openDetail(modelData.familyId)
                                    Keys.onSpacePressed: screen.openDetail(modelData.familyId)
                                    AchievementTile {
                                        id: tile
                                        objectName: "tile_" + modelData.familyId
                                        entry: modelData
                                        cellWidth: list.width / body.columns
                                        onOpened: id => screen.openDetail(id)
                                    }
                                }
                            }
                        }
                        // The grid's spacing sits between rows; the last row keeps its 10 px below as well.
                        Item { width: 1; height: 10 }
                    }
                }
            }
        }
    }
}
