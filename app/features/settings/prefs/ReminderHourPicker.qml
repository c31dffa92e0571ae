import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n

// The reminder's time picker: hour, minutes and AM/PM wheels. Confirming hands over the hour of the day; the
// minutes are dropped. Cancelling changes nothing.
Popup {
    id: picker
    // The wheels' hour (1 to 12) and whether it is PM.
    signal picked(int hour12, bool pm)
    function openAt(hour) {
        hours.currentIndex = (hour % 12 === 0 ? 12 : hour % 12) - 1
        minutes.currentIndex = 0
        half.currentIndex = hour >= 12 ? 1 : 0
        open()
    }
    // A wheel given its index while hidden draws another row in the middle once shown: place each view on its
    // index when the popup is up.
    onOpened: {
        for (const wheel of [hours, minutes, half])
            wheel.positionViewAtIndex(wheel.currentIndex, Tumbler.Center)
    }
    function confirm() {
        picker.picked(hours.currentIndex + 1, half.currentIndex === 1)
        picker.close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    padding: 20
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    background: Rectangle { radius: 16; color: AppColors.surface; border.color: AppColors.hairline }

    component Wheel: Tumbler {
        id: wheel
        visibleItemCount: 3
        width: 64
        height: 150
        // A mouse turns the wheel one row a notch, and a click on a row brings it to the middle (the control itself
        // answers only to dragging).
        function choose(index) {
            if (index < 0 || index >= wheel.count)
                return
            wheel.currentIndex = index
            wheel.positionViewAtIndex(index, Tumbler.Center)
        }
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const by = event.angleDelta.y < 0 ? 1 : -1
                wheel.choose(wheel.wrap ? (wheel.currentIndex + by + wheel.count) % wheel.count
                                        : Math.max(0, Math.min(wheel.count - 1, wheel.currentIndex + by)))
            }
        }
        delegate: Component {
            Text {
                textFormat: Text.PlainText
                required property var modelData
                required property int index
                text: String(modelData)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: 1.0 - Math.abs(Tumbler.displacement) / 2
                font: AppTheme.font(AppTheme.monoFamily, 20, Tumbler.tumbler && index === Tumbler.tumbler.currentIndex ? 600 : 400)
                color: Tumbler.tumbler && index === Tumbler.tumbler.currentIndex ? AppColors.accentInk : AppColors.text
                TapHandler { onTapped: parent.Tumbler.tumbler.choose(parent.index) }
            }
        }
    }

    contentItem: Column {
        spacing: 16
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("settingsNotificationsReminderTime")
            font: AppTheme.font(AppTheme.serifFamily, 18, 500)
            color: AppColors.text
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Wheel { id: hours; objectName: "hours"; model: 12; delegate: wheelText }
            Text { textFormat: Text.PlainText; text: ":"; anchors.verticalCenter: parent.verticalCenter; font: AppTheme.font(AppTheme.monoFamily, 20, 600); color: AppColors.text }
            Wheel { id: minutes; objectName: "minutes"; model: 60; delegate: wheelText }
            Wheel { id: half; objectName: "half"; model: ["AM", "PM"] }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                onClicked: picker.close()
            }
            Button {
                font.capitalization: Font.MixedCase
                objectName: "confirmHour"
                flat: true
                text: AppLocalizations.of.tr("commonOk")
                onClicked: picker.confirm()
            }
        }
    }

    // Hours show 1 to 12, minutes two digits.
    Component {
        id: wheelText
        Text {
            textFormat: Text.PlainText
            required property int index
            readonly property bool isMinutes: Tumbler.tumbler && Tumbler.tumbler.objectName === "minutes"
            text: isMinutes ? String(index).padStart(2, "0") : String(index + 1)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            opacity: 1.0 - Math.abs(Tumbler.displacement) / 2
            font: AppTheme.font(AppTheme.monoFamily, 20, Tumbler.tumbler && index === Tumbler.tumbler.currentIndex ? 600 : 400)
            color: Tumbler.tumbler && index === Tumbler.tumbler.currentIndex ? AppColors.accentInk : AppColors.text
            TapHandler { onTapped: parent.Tumbler.tumbler.choose(parent.index) }
        }
    }
}
