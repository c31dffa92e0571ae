import QtQuick
import QtQuick.Layouts
import Velmora.Components

// The frame of a statistics share card: 358 wide, rounded at 26, on its fixed dark gradient, or on the
// title's cover blurred and enlarged under a dark veil. Drawn the same whatever the application's theme.
Item {
    id: shell
    property string background: ""
    default property alias content: column.data
    readonly property bool backgroundSettled: background === "" || backdrop.ready || probe.status === Image.Error
    width: 358
    height: column.implicitHeight + 48

    Image { id: probe; visible: false; source: shell.background; sourceSize.width: 220 }

    Rectangle {
        anchors.fill: parent
        radius: 26
        border.width: 0.5
        border.color: "#14EDEAE3"
        gradient: Gradient {
            GradientStop { position: 0; color: "#1E1A16" }
            GradientStop { position: 1; color: "#14110E" }
        }
    }
    RoundedImage {
        id: backdrop
        anchors.fill: parent
        visible: shell.background !== "" && ready
        source: shell.background
        radius: 26
        zoom: 1.3
        blur: 15
    }
    Rectangle {
        anchors.fill: parent
        visible: backdrop.visible
        radius: 26
        gradient: Gradient {
            GradientStop { position: 0; color: "#D914110E" }
            GradientStop { position: 1; color: "#F514110E" }
        }
    }
    ColumnLayout {
        id: column
        x: 28
        y: 24
        width: parent.width - 56
        spacing: 0
    }
}
