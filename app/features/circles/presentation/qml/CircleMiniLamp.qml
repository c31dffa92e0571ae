import QtQuick
import Velmora.Theme

// A small lamp of a circle member: warm and glowing when lit, a hollow ring when not, with an ember when a
// spark waits. The lamp glyphs proper belong to the lamps; this keeps the circle pages drawable on their own.
Item {
    id: lamp
    property bool lit: false
    property bool ember: false
    property bool eink: AppColors.eink
    property real size: 24
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        visible: lamp.lit && !lamp.eink
        width: lamp.size; height: width; radius: width / 2
        color: "#E8BE8C"
        opacity: 0.22
    }
    Rectangle {
        anchors.centerIn: parent
        width: lamp.size * 0.5; height: width; radius: width / 2
        color: lamp.lit ? (lamp.eink ? AppColors.text : "#F6DDB8") : "transparent"
        border.width: lamp.lit ? 0 : Math.max(1, lamp.size / 18)
        border.color: AppColors.textMuted
    }
    Rectangle {
        visible: lamp.ember && !lamp.lit
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: lamp.size * 0.12 }
        width: lamp.size * 0.18; height: width; radius: width / 2
        color: lamp.eink ? AppColors.text : "#E39A52"
    }
}
