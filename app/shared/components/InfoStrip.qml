import QtQuick

// An amber strip with an info mark and a line or two of notice, across the top of a page it pushes down.
// Hidden, it takes no height.
Rectangle {
    id: strip
    property alias text: label.text
    height: visible ? label.implicitHeight + 16 : 0
    color: "#FFC107"
    Row {
        x: 12
        y: 8
        spacing: 8
        AppIcon { name: "info"; size: 18; color: "#3E2723" }
        Text {
            id: label
            textFormat: Text.PlainText
            width: strip.width - 50
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: "#3E2723"
        }
    }
}
