import QtQuick
import Velmora.Theme

// The custom-spacing slider under a spacing row: the track and the value text in a 52-wide box. The rules
// (distinct commits, no jump back during a drag) are the ReaderSpacingSlider object's.
Item {
    id: row
    property var c
    property var rules          // ReaderSpacingSlider
    property var format: function(v) { return String(v) }
    width: parent ? parent.width : 0
    implicitHeight: 28

    SheetSlider {
        id: slider
        c: row.c
        width: row.width - 52
        from: row.rules ? row.rules.minimum : 0
        to: row.rules ? row.rules.maximum : 1
        stepSize: row.rules ? (row.rules.maximum - row.rules.minimum) / row.rules.divisions : 0
        snapMode: SheetSlider.SnapAlways
        value: row.rules ? row.rules.value : 0
        onPressedChanged: {
            if (!row.rules)
                return
            if (pressed)
                row.rules.dragStarted()
            else
                row.rules.dragEnded(value)
        }
        onMoved: if (row.rules) row.rules.moved(value)
    }
    Text {
        textFormat: Text.PlainText
        x: row.width - 52
        width: 52
        anchors.verticalCenter: slider.verticalCenter
        horizontalAlignment: Text.AlignRight
        objectName: "spacingValue"
        text: row.rules ? row.format(row.rules.value) : ""
        // Figures of one width, so the read-out does not shift its neighbours while the value changes.
        font.family: AppTheme.monoFamily
        font.pixelSize: 12
        color: row.c.textSecondary
    }
}
