import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// Text whose web addresses and application links can be clicked (opened by the platform). Without links it is
// plain text. Not selectable: cut after `maxLines` with an ellipsis when set. Selectable: a read-only text
// edit with the text colour as its cursor colour.
Item {
    id: root
    property string text
    property font font: AppTheme.font(AppTheme.sansFamily, 14)
    property color color: AppColors.text
    property bool selectable: false
    property int maxLines: 0
    readonly property bool hasLinks: ComponentRules.hasLinks(text)
    readonly property string shownText: hasLinks ? ComponentRules.linkRichText(text, AppColors.accentText) : text
    // The text is one stop; each link is a stop of its own above it ("Link: " and its address), placed over
    // the link's first line, which a screen reader can press to open it.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    readonly property var linkStops: hasLinks ? ComponentRules.linkStops(text) : []
    implicitWidth: selectable ? edit.implicitWidth : label.implicitWidth
    implicitHeight: selectable ? edit.implicitHeight : label.implicitHeight

    Text {
        id: label
        visible: !root.selectable
        Accessible.ignored: true
        width: root.width
        text: root.shownText
        textFormat: root.hasLinks ? Text.RichText : Text.PlainText
        font: root.font
        color: root.color
        wrapMode: Text.Wrap
        maximumLineCount: root.maxLines > 0 ? root.maxLines : 2147483647
        elide: root.maxLines > 0 ? Text.ElideRight : Text.ElideNone
        horizontalAlignment: Text.AlignLeft
        onLinkActivated: link => Navigation.openExternal(link)
        HoverHandler {
            enabled: label.visible
            cursorShape: label.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
    TextEdit {
        id: edit
        visible: root.selectable
        Accessible.ignored: true
        width: root.width
        // Also laid out, unseen, for a text with links that is not selectable: it measures the links' places.
        text: root.selectable || root.hasLinks ? root.shownText : ""
        textFormat: root.hasLinks ? TextEdit.RichText : TextEdit.PlainText
        font: root.font
        color: root.color
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        selectionColor: AppColors.accentDim
        selectedTextColor: AppColors.text
        cursorDelegate: Rectangle { width: 1; color: AppColors.text }
        onLinkActivated: link => Navigation.openExternal(link)
        HoverHandler {
            enabled: edit.visible
            cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }
    Repeater {
        model: root.linkStops
        Item {
            required property var modelData
            // Measured once the measuring text holds the link (it may lag a binding behind the model).
            readonly property bool measurable: edit.length >= modelData.end
            readonly property rect first: { edit.contentHeight; edit.width
                return measurable ? edit.positionToRectangle(modelData.start) : Qt.rect(0, 0, 0, 0) }
            readonly property rect last: { edit.contentHeight; edit.width
                return measurable ? edit.positionToRectangle(modelData.end) : Qt.rect(0, 0, 0, 0) }
            objectName: "linkStop"
            // A link cut off with the last shown line is no stop.
            visible: y < root.height
            x: first.x
            y: first.y
            width: last.y === first.y ? Math.max(1, last.x - first.x) : Math.max(1, root.width - first.x)
            height: first.height
            Accessible.role: Accessible.Link
            Accessible.name: "Link: " + modelData.text
            Accessible.focusable: true
            Accessible.onPressAction: Navigation.openExternal(modelData.text)
        }
    }
}
