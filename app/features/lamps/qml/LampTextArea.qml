import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Lamps

// A plain-text field of the lamp and circle screens that stands between `minLines` and `maxLines` lines high,
// grows with its text in between and scrolls past the upper bound, keeps at most `maxLength` characters (as the
// reader sees them) and, with `counter`, shows how many of them are used below its right end. `field` is the text
// area itself.
Column {
    id: root
    property alias field: area
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias font: area.font
    property alias textColor: area.color
    property alias fieldBackground: area.background
    property int minLines: 1
    property int maxLines: 3
    property int maxLength: 140
    property bool counter: true
    property color counterColor: LampsNight.textMuted
    property string counterName: ""
    spacing: 4

    FontMetrics { id: metrics; font: area.font }

    Flickable {
        id: box
        readonly property real chrome: area.topPadding + area.bottomPadding
        width: root.width
        height: Math.max(metrics.lineSpacing * root.minLines + chrome,
                         Math.min(area.implicitHeight, metrics.lineSpacing * root.maxLines + chrome))
        contentWidth: width
        contentHeight: area.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        TextArea.flickable: TextArea {
            id: area
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: LampsNight.text
            placeholderTextColor: LampsNight.textMuted
            // Filled in the night look's own colours; a screen may give its own `fieldBackground`.
            background: FilledFieldBackground { colors: LampsNight }
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            // Characters as the reader sees them: an emoji counts once, as the counter says.
            onTextChanged: {
                const keep = LampChars.cut(text, root.maxLength)
                if (keep < length)
                    remove(keep, length)
            }
        }
    }
    Text {
        objectName: root.counterName
        visible: root.counter
        width: root.width
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: LampChars.count(area.text) + "/" + root.maxLength
        font { family: AppTheme.sansFamily; pixelSize: 12 }
        color: root.counterColor
    }
}
