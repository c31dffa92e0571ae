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
    // Rich text has no stop per link, so the spoken text names each link as one.
    Accessible.role: Accessible.StaticText
    Accessible.name: hasLinks ? ComponentRules.linkSpokenText(text) : text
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
        text: root.selectable ? root.shownText : ""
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
}
