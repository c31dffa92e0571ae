import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// Covers per row: a small box with a column icon (and the count when one is chosen) that opens a popover of
// the choices: automatic, 3, 4, 5, 6, 8 or 10. A choice is kept at once; the popover then closes.
Rectangle {
    id: button
    objectName: "libraryColumnsButton"
    readonly property int count: ShelfColumns.columns
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft
    radius: 8
    color: AppColors.surfaceRaised
    width: content.implicitWidth + 16
    height: 32
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("libraryColumnsTitle")
    Accessible.description: count > 0 ? AppLocalizations.of.tr("libraryColumnsCount", count) : AppLocalizations.of.tr("libraryColumnsAuto")
    ToolTip.visible: hover.hovered && !popover.visible
    ToolTip.text: AppLocalizations.of.tr("libraryColumnsTitle")
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.toggle() }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "view_column"
            size: 17
            color: button.count > 0 ? AppColors.text : AppColors.textMuted
        }
        Text {
            textFormat: Text.PlainText
            visible: button.count > 0
            anchors.verticalCenter: parent.verticalCenter
            text: button.count
            font.family: AppTheme.monoFamily; font.pixelSize: 10
            color: AppColors.text
        }
    }

    function toggle() {
        if (popover.visible) {
            popover.close()
            return
        }
        const win = button.Window.window
        if (win) {
            const at = button.mapToItem(null, 0, 0)
            popover.x = LibraryRules.columnsPopoverX(win.width, at.x, button.width, button.rtl)
        }
        popover.open()
    }

    Popup {
        id: popover
        objectName: "libraryColumnsPopover"
        y: button.height + 6
        width: 348
        padding: 14
        background: Rectangle { radius: 14; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }
        contentItem: Column {
            spacing: 10
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryColumnsTitle")
                font.pixelSize: 11
                color: AppColors.textMuted
            }
            Row {
                spacing: 6
                Repeater {
                    model: [0, 3, 4, 5, 6, 8, 10]
                    Rectangle {
                        id: tile
                        required property int modelData
                        readonly property bool chosen: modelData === button.count
                        readonly property color ink: chosen ? AppColors.accent : AppColors.textSecondary
                        objectName: "libraryColumnsTile" + modelData
                        width: modelData === 0 ? 48 : 40
                        height: 52
                        radius: 8
                        color: chosen ? AppColors.accentDim : AppColors.surfaceRaised
                        border.width: chosen ? 1 : 0
                        border.color: AppColors.accent
                        Behavior on color { ColorAnimation { duration: AppColors.eink || UiSwitches.animationsDisabled ? 0 : 150 } }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData === 0 ? AppLocalizations.of.tr("libraryColumnsAuto")
                                                         : AppLocalizations.of.tr("libraryColumnsCount", modelData)
                        Accessible.checked: chosen
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            Item {
                                width: 22; height: 18
                                anchors.horizontalCenter: parent.horizontalCenter
                                AppIcon {
                                    visible: tile.modelData === 0
                                    anchors.centerIn: parent
                                    name: "auto_awesome_mosaic"
                                    size: 17
                                    color: tile.ink
                                }
                                // two rows of n cells, 1.5 apart
                                Repeater {
                                    model: tile.modelData === 0 ? 0 : 2 * tile.modelData
                                    Rectangle {
                                        required property int index
                                        readonly property int n: tile.modelData
                                        readonly property real cellW: (22 - (n - 1) * 1.5) / n
                                        readonly property real cellH: (18 - 1.5) / 2
                                        x: (index % n) * (cellW + 1.5)
                                        y: Math.floor(index / n) * (cellH + 1.5)
                                        width: cellW
                                        height: cellH
                                        radius: LibraryRules.miniGridRadius(n)
                                        color: tile.ink
                                    }
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: tile.modelData === 0 ? AppLocalizations.of.tr("libraryColumnsAuto") : tile.modelData
                                font.pixelSize: 11
                                color: tile.chosen ? AppColors.accentInk : AppColors.text
                            }
                        }
                        TapHandler {
                            onTapped: {
                                ShelfColumns.choose(tile.modelData)
                                popover.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
