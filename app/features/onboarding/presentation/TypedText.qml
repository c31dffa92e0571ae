import QtQuick
import Velmora.Theme
import Velmora.Onboarding

// Text being typed: the first `count` characters on one line, clipped at the edge, and a blinking caret.
Row {
    id: root
    property string text
    property int count
    property bool caret
    property real size: 14
    property color color: AppColors.text
    spacing: 1
    Text {
        textFormat: Text.PlainText
        width: Math.min(implicitWidth, root.width - 2.5)
        anchors.verticalCenter: parent.verticalCenter
        text: root.text.substring(0, root.count)
        color: root.color
        font.family: AppTheme.sansFamily
        font.pixelSize: root.size
        clip: true
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 1.5
        height: 16
        color: AppColors.accent
        opacity: root.caret ? 1 : 0
    }
}
