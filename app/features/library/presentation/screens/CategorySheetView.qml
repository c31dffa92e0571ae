import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The assign sheet (one novel) or the bulk sheet (the selected novels): tick categories, then Done. Closing it
// any other way writes nothing.
AdaptiveSheet {
    id: popup
    property CategorySheetModel sheet: null
    signal saveFailed(string message)
    signal createRequested()
    // The adaptive sheet's dialog, scroll-controlled, on the surface colour.
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface
    Connections {
        target: popup.sheet
        function onSaved() { popup.close() }
        function onFailed(message) { popup.saveFailed(message) }
    }

    sheetContent: Component {
        Item {
            width: parent ? parent.width : 0
            implicitHeight: body.implicitHeight + 32
            Column {
                id: body
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                visible: popup.sheet !== null
                SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; handleWidth: 36 }
                Item {
                    width: parent.width
                    height: 36
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: !popup.sheet ? "" : popup.sheet.mode === "assign" ? AppLocalizations.of.tr("libraryAddToCategory")
                                                    : AppLocalizations.of.tr("libraryBulkCategoryTitle", popup.sheet.itemCount)
                        font.family: AppTheme.serifFamily; font.pixelSize: 20
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "categorySheetDone"
                        visible: popup.sheet !== null && popup.sheet.loaded
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("commonDone")
                        font.pixelSize: 15; font.weight: Font.DemiBold
                        color: popup.sheet && popup.sheet.canSave ? AppColors.accentText : AppColors.textMuted
                        TapHandler { onTapped: popup.sheet.save() }
                    }
                }
                Row {
                    visible: popup.sheet !== null && popup.sheet.mode !== "assign"
                    spacing: 6
                    Repeater {
                        model: [["add", "libraryBulkAddTo"], ["move", "libraryBulkMoveTo"]]
                        Rectangle {
                            readonly property bool on: popup.sheet && popup.sheet.mode === modelData[0]
                            height: 32; radius: 16
                            width: segText.implicitWidth + 28
                            color: on ? AppColors.accentDim : AppColors.surfaceRaised
                            border.width: on ? 1 : 0.5
                            border.color: on ? AppColors.accent : AppColors.hairline
                            Text { textFormat: Text.PlainText; id: segText; anchors.centerIn: parent; text: AppLocalizations.of.tr(modelData[1]); font.pixelSize: 13; color: AppColors.text }
                            TapHandler { onTapped: popup.sheet.setMode(modelData[0]) }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: popup.sheet !== null && popup.sheet.mode !== "assign"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: popup.sheet && popup.sheet.mode === "move" ? AppLocalizations.of.tr("libraryBulkMoveHint") : AppLocalizations.of.tr("libraryBulkAddHint")
                    font.pixelSize: 12
                    color: AppColors.textMuted
                }
                StyledBusyIndicator {
                    visible: popup.sheet !== null && !popup.sheet.loaded && popup.sheet.loadError.length === 0
                    running: visible
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Column {
                    visible: popup.sheet !== null && popup.sheet.loadError.length > 0
                    width: parent.width
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("libraryErrorLoading")
                        color: AppColors.textSecondary
                    }
                    Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonRetry"); onClicked: popup.sheet.retryLoad() }
                }
                Column {
                    visible: popup.sheet !== null && popup.sheet.loaded && popup.sheet.rows.length === 0
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("libraryCategoryNoneYet"); color: AppColors.textSecondary; font.pixelSize: 14 }
                    AccentButton {
                        objectName: "categorySheetCreate"
                        font.capitalization: Font.MixedCase
                        text: AppLocalizations.of.tr("libraryCreateCategory")
                        onClicked: { popup.close(); popup.createRequested() }
                    }
                }
                Repeater {
                    model: popup.sheet ? popup.sheet.rows : []
                    Item {
                        width: body.width
                        height: 44
                        Rectangle { width: 14; height: 14; radius: 7; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
                        Row {
                            x: 26
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text { textFormat: Text.PlainText; text: modelData.name; font.pixelSize: 14; color: AppColors.text; elide: Text.ElideRight; width: Math.min(implicitWidth, body.width - 90) }
                            AppIcon { visible: modelData.hidden; name: "visibility_off"; size: 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20; height: 20; radius: 5
                            color: modelData.ticked ? AppColors.accent : "transparent"
                            border.width: modelData.ticked ? 0 : 1.2
                            border.color: AppColors.textMuted
                            AppIcon { anchors.centerIn: parent; visible: modelData.ticked; name: "check"; size: 15; color: "#1A1714" }
                        }
                        TapHandler { onTapped: popup.sheet.toggle(modelData.uuid) }
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: modelData.name
                        Accessible.checked: modelData.ticked
                    }
                }
            }
        }
    }
}
