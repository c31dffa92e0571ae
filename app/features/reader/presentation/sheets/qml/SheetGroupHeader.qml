import QtQuick
import Velmora.Theme

// A group title followed by a hairline rule; no space above the first group, 22 above the others, 10 below.
Item {
    id: header
    property var c
    property string title
    property bool first: false
    // The spacing of the column the header stands in, already part of the gaps above and below.
    property real outerSpacing: 0
    width: parent ? parent.width : 0
    implicitHeight: label.y + label.implicitHeight + 10 - outerSpacing
    Accessible.role: Accessible.Heading
    Accessible.name: title
    Text {
        textFormat: Text.PlainText
        id: label
        y: header.first ? 0 : 22 - header.outerSpacing
        text: header.title
        font.family: AppTheme.sansFamily
        font.weight: Font.DemiBold
        font.pixelSize: 12
        color: header.c.text
    }
    // Half a logical pixel, but never less than one device pixel: a thinner rectangle covers no pixel centre
    // and is not drawn at all on a screen of scale 1.
    Rectangle {
        x: label.width + 10
        width: Math.max(0, header.width - x)
        height: Math.max(0.5, 1 / Math.max(1, Screen.devicePixelRatio))
        anchors.verticalCenter: label.verticalCenter
        color: header.c.divider
    }
}
