import QtQuick
import Velmora.L10n

// The pill that brings the reader back to the spoken line: an arrow towards it (up/down, or left/right when
// `horizontal`), an equaliser mark and the label. Direction 0 hides it.
Item {
    id: pill
    property int direction: 0
    property bool horizontal: false
    property color paperColor: "#F4ECD8"
    property color accentColor: "#9C6B3B"
    signal tapped()

    width: body.width
    height: body.height
    visible: opacity > 0
    opacity: direction !== 0 ? 1 : 0
    scale: direction !== 0 ? 1 : 0.92
    Behavior on opacity { NumberAnimation { duration: 180 } }
    Behavior on scale { NumberAnimation { duration: 180 } }

    Rectangle {
        id: body
        width: row.width + 28
        height: row.height + 18
        radius: 22
        color: Qt.rgba(pill.paperColor.r, pill.paperColor.g, pill.paperColor.b, 0.94)
        border.width: 0.5
        border.color: Qt.rgba(pill.accentColor.r, pill.accentColor.g, pill.accentColor.b, 0.5)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: pill.horizontal ? (pill.direction < 0 ? "\u2190" : "\u2192") : (pill.direction < 0 ? "\u2191" : "\u2193")
                font.pixelSize: 16
                color: pill.accentColor
            }
            Text {
                textFormat: Text.PlainText
                text: "\u2261"
                font.pixelSize: 14
                color: pill.accentColor
            }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("readerJumpToSpoken")
                font.family: "Inter"; font.pointSize: 8.625; font.weight: Font.DemiBold; font.letterSpacing: 0.1
                color: pill.accentColor
            }
        }
    }
    TapHandler { enabled: pill.direction !== 0; onTapped: pill.tapped() }
}
