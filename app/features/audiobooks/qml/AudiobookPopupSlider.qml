import QtQuick
import QtQuick.Controls
import Velmora.Theme

// A titled slider of the speed and sleep-timer popups: the title and the value label above a thin track.
Column {
    id: root
    property var colors
    property string title
    property string valueLabel
    property real value
    property real from
    property real to
    property int divisions
    signal changed(real value)
    spacing: 0
    Item {
        width: root.width
        height: 24
        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.right: valueText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font: AppTheme.font(AppTheme.sansFamily, 14)
            color: root.colors.sheetTextSecondary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            id: valueText
            objectName: "popupValueLabel"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.valueLabel
            font: AppTheme.font(AppTheme.sansFamily, 16, 600)
            color: root.colors.sheetAccent
        }
    }
    Slider {
        id: slider
        objectName: "popupSlider"
        width: root.width
        from: root.from
        to: root.to
        stepSize: (root.to - root.from) / root.divisions
        snapMode: Slider.SnapAlways
        value: Math.max(root.from, Math.min(root.to, root.value))
        topPadding: 14
        bottomPadding: 14
        onMoved: root.changed(value)
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: root.colors.sheetBorder
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: root.colors.sheetAccent
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 18
            height: 18
            radius: 9
            color: root.colors.sheetAccent
            // The touch halo around the held thumb.
            Rectangle {
                objectName: "popupSliderHalo"
                anchors.centerIn: parent
                z: -1
                visible: slider.pressed
                width: 40
                height: 40
                radius: 20
                color: Qt.rgba(root.colors.sheetAccent.r, root.colors.sheetAccent.g, root.colors.sheetAccent.b, 0.14)
            }
        }
        Accessible.name: root.valueLabel
    }
}
