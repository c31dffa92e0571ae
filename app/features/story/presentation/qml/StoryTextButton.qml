import QtQuick
import Velmora.Theme

// A flat text button of the story views, at least 44 wide and high.
Item {
    id: button
    property string text
    property color color
    property bool bold: true
    property real minimumHeight: 44
    signal clicked()
    implicitWidth: Math.max(44, label.implicitWidth + 16)
    implicitHeight: Math.max(minimumHeight, label.implicitHeight + 8)
    opacity: enabled ? (tap.pressed ? 0.6 : 1) : 0.4
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: button.text
        font: AppTheme.font(AppTheme.sansFamily, 14, button.bold ? 600 : 400)
        color: button.color
    }
    TapHandler { id: tap; onTapped: button.clicked() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
}
