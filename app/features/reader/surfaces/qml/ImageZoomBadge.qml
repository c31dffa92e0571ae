import QtQuick
import Velmora.L10n
import Velmora.Theme

// The zoom badge over a chapter image: a small dark translucent pill with a zoom icon and the label in capitals.
// A tap opens the full-screen viewer; its padding is part of the tap area, and a press on it is no reader tap.
// The chapter image creates it and places it 8 px from the picture's right and bottom edges.
Rectangle {
    id: badge
    property string label: AppLocalizations.of.tr("commonZoom")
    signal pressed()
    signal tapped()

    width: row.width + 16
    height: row.height + 10
    radius: 7
    color: Qt.rgba(0, 0, 0, 0.55)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Text {
            textFormat: Text.PlainText
            text: "zoom_in"
            font.family: "Material Icons"; font.pixelSize: 15
            width: 15; height: 15
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            color: "white"
            Accessible.ignored: true
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: badge.label.toUpperCase()
            font.family: "JetBrains Mono"; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(0.8, text); font.weight: Font.DemiBold
            color: "white"
            Accessible.ignored: true
        }
    }
    MouseArea {
        anchors.fill: parent
        onPressed: badge.pressed()
        onClicked: badge.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tapped()
}
