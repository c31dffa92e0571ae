import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.L10n
import Velmora.Theme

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
        layer.enabled: pill.visible
        layer.effect: DropShadow {
            verticalOffset: 2
            radius: 8
            samples: 17
            color: Qt.rgba(0, 0, 0, 0.16)
        }
        Row {
            id: row
            anchors.centerIn: parent
            ChapterNavGlyph {
                objectName: "spokenPillArrow"
                anchors.verticalCenter: parent.verticalCenter
                name: pill.horizontal ? (pill.direction < 0 ? "arrow_back" : "arrow_forward")
                                      : (pill.direction < 0 ? "arrow_upward" : "arrow_downward")
                color: pill.accentColor
            }
            Item { width: 6; height: 1 }
            ChapterNavGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: "graphic_eq"
                font.pixelSize: 15; width: 15; height: 15
                color: pill.accentColor
            }
            Item { width: 7; height: 1 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("readerJumpToSpoken")
                font.family: "Inter"; font.pointSize: 8.625; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(0.1, text)
                color: pill.accentColor
            }
        }
    }
    TapHandler { enabled: pill.direction !== 0; onTapped: pill.tapped() }
}
