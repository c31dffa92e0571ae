import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// "Combine devices": the reader ticks the devices that are theirs, sees what combining would give and
// confirms. This device is always ticked.
AdaptiveSheet {
    id: sheet
    objectName: "crossDeviceSheet"
    property var devices
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface
    onOpened: devices.openSheet()
    onClosed: devices.closeSheet()
    Connections {
        target: sheet.devices
        function onSheetDone() { sheet.close() }
    }

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            padding: 20
            spacing: 12
            readonly property real inner: width - 40
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("crossDeviceSheetTitle")
                Accessible.role: Accessible.Heading
                font: AppTheme.font(AppTheme.serifFamily, 22, 500)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.inner
                wrapMode: Text.WordWrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                text: AppLocalizations.of.tr("crossDeviceSheetBody")
                font: AppTheme.font(AppTheme.sansFamily, 13)
                color: AppColors.textSecondary
            }
            // The thin ring, 40 clear above and below it.
            Item {
                visible: sheet.devices.sheetLoading
                width: parent.inner
                height: loadingRing.height + 80
                AccentSpinner {
                    id: loadingRing
                    objectName: "crossDeviceLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 40
                    width: 24
                    height: 24
                    strokeWidth: 1.5
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "crossDeviceLoadFailed"
                visible: !sheet.devices.sheetLoading && (sheet.devices.sheetFailed || sheet.devices.sheetDevices.length === 0)
                width: parent.inner
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("crossDeviceLoadFailed")
                font: AppTheme.font(AppTheme.sansFamily, 13)
                color: AppColors.textSecondary
            }
            Repeater {
                model: sheet.devices.sheetFailed ? [] : sheet.devices.sheetDevices
                delegate: RowLayout {
                    required property var modelData
                    objectName: "deviceTile_" + modelData.id
                    width: parent.inner
                    spacing: 10
                    CheckBox {
                        objectName: "deviceTick"
                        checked: modelData.ticked
                        enabled: !modelData.locked
                        onToggled: sheet.devices.toggle(modelData.id, checked)
                    }
                    AppIcon { name: modelData.ios ? "phone_iphone" : "phone_android"; size: 20; color: AppColors.textSecondary }
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            width: parent.width
                            text: modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 14)
                            color: AppColors.text
                        }
                        Text {
                            width: parent.width
                            text: modelData.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 12)
                            color: AppColors.textSecondary
                        }
                    }
                }
            }
            // What combining would give.
            Rectangle {
                id: previewBlock
                objectName: "crossDevicePreview"
                visible: !sheet.devices.sheetFailed && (sheet.devices.preview.totals || "") !== ""
                width: parent.inner
                height: previewColumn.implicitHeight + 28
                radius: 12
                color: AppColors.background
                border.width: 1
                border.color: AppColors.hairline
                Accessible.role: Accessible.StaticText
                Accessible.name: previewColumn.spoken
                Column {
                    id: previewColumn
                    readonly property string spoken: [AppLocalizations.of.tr("crossDeviceCombinedLabel"), sheet.devices.preview.totals || "",
                                                      AppLocalizations.of.tr("crossDeviceRankAfter"), sheet.devices.preview.standing || "",
                                                      sheet.devices.preview.duplicates || ""].join(". ")
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("crossDeviceCombinedLabel").toUpperCase()
                        font.family: AppTheme.monoFamily; font.pixelSize: 9; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(1.4, text)
                        color: AppColors.textMuted
                    }
                    Text { textFormat: Text.PlainText; text: sheet.devices.preview.totals || ""; font: AppTheme.font(AppTheme.sansFamily, 15); color: AppColors.text }
                    Item { width: 1; height: 6 }
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("crossDeviceRankAfter").toUpperCase()
                        font.family: AppTheme.monoFamily; font.pixelSize: 9; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(1.4, text)
                        color: AppColors.textMuted
                    }
                    Text { textFormat: Text.PlainText; text: sheet.devices.preview.standing || ""; font: AppTheme.font(AppTheme.sansFamily, 15); color: AppColors.text }
                    Text {
                        textFormat: Text.PlainText
                        visible: text !== ""
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: sheet.devices.preview.duplicates || ""
                        font: AppTheme.font(AppTheme.sansFamily, 12)
                        color: AppColors.textSecondary
                    }
                }
            }
            // 16 under the preview (the column's 12 and 4 more); without a preview, the tiles' 12 and that 16.
            Item {
                visible: !sheet.devices.sheetLoading && !sheet.devices.sheetFailed && sheet.devices.sheetDevices.length > 0
                width: parent.inner
                height: confirmButton.y + confirmButton.height
                Button {
                    id: confirmButton
                    objectName: "crossDeviceConfirm"
                    y: previewBlock.visible ? 4 : 16
                    width: parent.width
                    height: 48
                    topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
                    enabled: !sheet.devices.sheetBusy
                    onClicked: sheet.devices.confirm()
                    background: Rectangle { radius: 12; color: AppColors.accent; opacity: confirmButton.enabled ? 1 : 0.6 }
                    contentItem: Item {
                        AccentSpinner {
                            objectName: "crossDeviceBusy"
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            strokeWidth: 2
                            color: "white"
                            visible: sheet.devices.sheetBusy
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            visible: !sheet.devices.sheetBusy
                            text: sheet.devices.confirmLabel
                            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                            color: AppColors.onAccent
                        }
                    }
                }
            }
        }
    }
}
