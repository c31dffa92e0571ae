import QtQuick
import QtQuick.Controls

// A multi-line editor that grows with its text from `minLines` to `maxLines` lines; longer text scrolls inside
// it, the caret kept in view (a text area whose height is only capped draws its later lines outside itself or
// cuts them off with the caret). Return inserts a line unless the field submits on it (`submitted`). The look
// goes on the text area itself through `editor` (its paddings and background); the field's `font` is the text's.
ScrollView {
    id: field
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias textColor: area.color
    property alias placeholderTextColor: area.placeholderTextColor
    readonly property alias editor: area
    property int minLines: 1
    property int maxLines: 2
    property bool submitsOnReturn: false
    signal submitted()
    // One line's height: measured from the laid-out text, so a changed line spacing counts too.
    readonly property real lineHeight: area.lineCount > 0 ? area.contentHeight / area.lineCount : metrics.height
    padding: 0
    implicitHeight: Math.ceil(Math.min(field.maxLines, Math.max(field.minLines, area.lineCount)) * field.lineHeight)
                    + area.topPadding + area.bottomPadding
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    FontMetrics { id: metrics; font: area.font }
    TextArea {
        id: area
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        // The shared filled look unless the caller gives its own through `editor.background`.
        background: FilledFieldBackground {}
        Keys.onReturnPressed: event => {
            if (field.submitsOnReturn)
                field.submitted()
            else
                event.accepted = false
        }
    }
}
