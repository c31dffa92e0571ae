import QtQuick
import Velmora.L10n
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme

// The custom accent dialog: a colour picker, the colour's hex code, Cancel and Save. openWith() starts it from
// a colour; `chosen` carries the picked colour when Save closes it. Texts come from the catalogue through the
// text properties.
Dialog {
    id: root

    property string titleText: AppLocalizations.of.tr("settingsAccentCustomTitle")
    property string cancelText: AppLocalizations.of.tr("commonCancel")
    property string saveText: AppLocalizations.of.tr("commonSave")
    property color pickedColor: "#D4A574"

    signal chosen(color color)

    function openWith(start) {
        pickedColor = start
        picker.setColor(start)
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    width: Math.min(360, parent ? parent.width - 32 : 360)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)

    background: Rectangle {
        radius: 16
        color: AppColors.surface
    }

    contentItem: Flickable {
        implicitHeight: column.implicitHeight + 18 + 12
        contentHeight: implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 20
            y: 18
            width: parent.width - 40
            spacing: 0

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.titleText
                font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                color: AppColors.text
                wrapMode: Text.Wrap
            }
            Item { implicitHeight: 14 }
            HsvColorPicker {
                id: picker
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(300, column.width)
                Layout.preferredHeight: implicitHeight
                onPicked: c => root.pickedColor = c
            }
            Item { implicitHeight: 12 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                Rectangle {
                    id: chip
                    implicitWidth: hexText.implicitWidth + 24
                    implicitHeight: hexText.implicitHeight + 12
                    radius: 8
                    color: Qt.rgba(root.pickedColor.r, root.pickedColor.g, root.pickedColor.b, 38 / 255)
                    border.width: 1
                    border.color: root.pickedColor
                    Text {
                        textFormat: Text.PlainText
                        id: hexText
                        anchors.centerIn: parent
                        text: AppAccentNotifier.hex(root.pickedColor)
                        font: AppTheme.font(AppTheme.sansFamily, 12, 600)
                        color: AppAccentNotifier.textColorFor(root.pickedColor)
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    flat: true
                    text: root.cancelText
                    font: AppTheme.font(AppTheme.sansFamily, 13)
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: parent.text
                        font.family: parent.font.family
                        font.pixelSize: parent.font.pixelSize
                        color: AppColors.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: root.reject()
                }
                Item { implicitWidth: 4 }
                Button {
                    id: save
                    text: root.saveText
                    font: AppTheme.font(AppTheme.sansFamily, 14, 500, AppTheme.tracking(-0.1, text))
                    implicitHeight: 36
                    topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
                    background: Rectangle {
                        radius: 10
                        color: root.pickedColor
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: save.text
                        font.family: save.font.family
                        font.pixelSize: save.font.pixelSize
                        font.weight: save.font.weight
                        font.letterSpacing: AppTheme.tracking(save.font.letterSpacing, text)
                        color: AppColors.estimatedDark(root.pickedColor) ? "white" : "black"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        root.chosen(root.pickedColor)
                        root.accept()
                    }
                }
            }
        }
    }
}
