import QtQuick
import QtQuick.Layouts
import Velmora.Theme

// Four figures in one card, two rows of two parted by hairlines; numbers large in the serif face, units small.
StatsCard {
    id: grid
    property var cells: []
    implicitHeight: rows.implicitHeight
    height: implicitHeight

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: 2
            delegate: Column {
                id: row
                required property int index
                width: rows.width
                Rectangle { visible: row.index > 0; width: parent.width; height: 1; color: AppColors.hairline }
                Row {
                    width: parent.width
                    Repeater {
                        model: 2
                        delegate: Row {
                            id: slot
                            required property int index
                            readonly property var cell: grid.cells.length > row.index * 2 + index ? grid.cells[row.index * 2 + index] : ({})
                            width: rows.width / 2
                            Rectangle { visible: slot.index > 0; width: 1; height: cellBox.height; color: AppColors.hairline }
                            Column {
                                id: cellBox
                                width: parent.width - (slot.index > 0 ? 1 : 0)
                                padding: 16
                                spacing: 4
                                Accessible.role: Accessible.StaticText
                                Accessible.name: (slot.cell.label || "") + ": " + (slot.cell.value || "")
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width - 32
                                    text: slot.cell.label || ""
                                    elide: Text.ElideRight
                                    font: AppTheme.font(AppTheme.sansFamily, 12, 500)
                                    color: AppColors.textSecondary
                                }
                                Text {
                                    objectName: "cellValue"
                                    width: parent.width - 32
                                    textFormat: Text.StyledText
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 12
                                    font: AppTheme.font(AppTheme.serifFamily, 30, 500)
                                    color: AppColors.text
                                    // Runs of digits large, units small and muted.
                                    text: {
                                        const value = slot.cell.value || ""
                                        const runs = value.match(/[\d.,]+|[^\d.,]+/g) || []
                                        const muted = AppColors.textMuted
                                        return runs.map(r => /^[\d.,]/.test(r) ? r
                                            : "<font color='" + muted + "'><small>" + r + "</small></font>").join("")
                                    }
                                }
                                Item {
                                    visible: !!slot.cell.split
                                    width: parent.width - 32
                                    height: 4
                                    Row {
                                        anchors.fill: parent
                                        spacing: 2
                                        Rectangle {
                                            visible: (slot.cell.readWeight || 0) > 0
                                            width: (parent.width - 2) * (slot.cell.readWeight || 0) / ((slot.cell.readWeight || 0) + (slot.cell.listenWeight || 1))
                                            height: 4; radius: 2; color: AppColors.accent
                                        }
                                        Rectangle {
                                            width: (parent.width - 2) * (slot.cell.listenWeight || 0) / ((slot.cell.readWeight || 0) + (slot.cell.listenWeight || 1))
                                            height: 4; radius: 2; color: "#6E8FB3"
                                        }
                                    }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: !!slot.cell.split
                                    text: (slot.cell.readText || "") + "\n" + (slot.cell.listenText || "")
                                    font: AppTheme.font(AppTheme.monoFamily, 11, 400)
                                    color: AppColors.textSecondary
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "cellFooter"
                                    visible: !slot.cell.split && text !== ""
                                    width: parent.width - 32
                                    text: slot.cell.footer || ""
                                    elide: Text.ElideRight
                                    font: AppTheme.font(AppTheme.monoFamily, 11, 400)
                                    color: slot.cell.positive ? "#7FB77E" : AppColors.textMuted
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
