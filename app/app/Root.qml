import QtQuick
import QtQuick.Controls.Material

// The plain root of the window until the shell with its tabs arrives.
Rectangle {
    id: root
    color: "#121212"
    Material.theme: Material.Dark

    Label {
        anchors.centerIn: parent
        text: Qt.application.name === "" ? "Velmora" : "Velmora"
        font.pixelSize: 28
        color: "#e6e1e5"
    }
}
