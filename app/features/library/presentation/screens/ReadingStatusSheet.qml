import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Library

// The reading-status picker for one item or several: the five statuses and "No status", each with its ribbon and
// hint. One item shows its present status as chosen; several show how many of them already have each status.
// A tap answers `picked` with the status id ("" for no status) and closes; a dismissal answers nothing.
AdaptiveSheet {
    id: sheet
    // The number of items the choice applies to.
    property int count: 1
    // The single item's present status ("" for none); only read for one item.
    property string current: ""
    // For several items: status id ("" for none) to how many of them have it.
    property var counts: ({})
    // The rows' object names start with it ("<prefix><id>", "none" for no status).
    property string rowNamePrefix: "readingStatus_"
    // Several items: the bulk title and the counts, no present status.
    property bool bulk: count > 1
    signal picked(string status)

    // Shown as the adaptive sheet's dialog (scroll-controlled), whose handle draws nothing.
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surfaceRaised

    sheetContent: Component {
        ColumnLayout {
            id: column
            width: parent ? parent.width : 0
            spacing: 0
            SheetHandleBox { id: handle; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 8 }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                // In a dialog the handle takes no room: the title keeps its distance from the top edge itself.
                Layout.topMargin: handle.inDialog ? 20 : 8
                text: sheet.bulk ? AppLocalizations.of.tr("readingStatusBulkTitle", sheet.count)
                                 : AppLocalizations.of.tr("readingStatusTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 8
                text: sheet.bulk ? AppLocalizations.of.tr("readingStatusBulkSubtitle")
                                 : AppLocalizations.of.tr("readingStatusSheetSubtitle")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppColors.textSecondary
            }
            Repeater {
                model: LibraryRules.statusOptions()
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    readonly property string id: modelData.id
                    readonly property string value: id === "none" ? "" : id
                    readonly property bool selected: !sheet.bulk && sheet.current === value
                    readonly property int already: sheet.bulk ? (sheet.counts[value] || 0) : 0
                    objectName: sheet.rowNamePrefix + id
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    implicitHeight: Math.max(56, rowLayout.implicitHeight + 16)
                    radius: 12
                    color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                           : hover.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent"
                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 12
                        Item {
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 40
                            ReadingStatusRibbon {
                                visible: row.value !== ""
                                anchors.centerIn: parent
                                status: row.value
                                width: 20
                                shadow: true
                            }
                            Item {
                                // no status: an empty ribbon outline, open at the top
                                visible: row.value === ""
                                anchors.centerIn: parent
                                width: 20; height: 32
                                Rectangle { width: 1.5; height: parent.height; color: AppColors.border }
                                Rectangle { x: parent.width - 1.5; width: 1.5; height: parent.height; color: AppColors.border }
                                Rectangle { y: parent.height - 1.5; width: parent.width; height: 1.5; color: AppColors.border }
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { textFormat: Text.PlainText; text: row.modelData.label; font.pixelSize: 15; font.weight: Font.Medium; color: AppColors.text }
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.hint; elide: Text.ElideRight; font.pixelSize: 12; color: AppColors.textSecondary }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: row.already > 0
                            text: AppLocalizations.of.tr("libraryUpdateStatusProgress", row.already, sheet.count)
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                            color: AppColors.textMuted
                        }
                        AppIcon { visible: row.selected; name: "check"; size: 18; color: AppColors.accent }
                    }
                    HoverHandler { id: hover }
                    TapHandler {
                        onTapped: {
                            sheet.picked(row.value)
                            sheet.close()
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: row.modelData.label
                    Accessible.checkable: true
                    Accessible.checked: row.selected
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
