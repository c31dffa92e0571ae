import QtQuick
import Velmora.Theme
import Velmora.Reader.Sheets

// A setting: the label in a 52-wide column (its widest word shrinks the type to fit, never broken) beside the
// control filling the rest.
Item {
    id: row
    property var c
    property string label
    default property alias control: slot.data
    width: parent ? parent.width : 0
    implicitHeight: Math.max(labelText.implicitHeight, slot.childrenRect.height)

    FontMetrics {
        id: metrics
        font.family: AppTheme.monoFamily
        font.weight: Font.DemiBold
        font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
    }
    readonly property real widestWord: {
        let widest = 0
        for (const word of row.label.split(/\s+/)) {
            if (word.length > 0)
                widest = Math.max(widest, metrics.advanceWidth(word) + 1.2 * word.length)
        }
        return widest
    }
    readonly property real fit: SheetLayout.labelScale(widestWord)

    Text {
        textFormat: Text.PlainText
        id: labelText
        objectName: "settingLabel"
        width: 52
        anchors.verticalCenter: slot.childrenRect.height > implicitHeight ? parent.verticalCenter : undefined
        text: row.label
        wrapMode: Text.WordWrap
        font.family: AppTheme.monoFamily
        font.weight: Font.DemiBold
        font.pointSize: 9.5 * 0.75 * row.fit // logical pixels at 96 dpi
        font.letterSpacing: AppTheme.tracking(1.2 * row.fit, text)
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.2)
        color: row.c.textTertiary
    }
    Item {
        id: slot
        x: 52
        width: row.width - 52
        height: childrenRect.height
    }
}
