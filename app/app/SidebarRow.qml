import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One sidebar row: 30 high expanded (icon, label), 40 collapsed (icon only, label as tooltip). In edit mode
// it carries a drag handle and a hide button instead of opening anything; while dragged it is drawn raised and
// follows the pointer, and dropping reports how far it went.
Item {
    id: row
    property string icon
    property string label
    property bool selected: false
    property bool collapsed: false
    property bool editing: false
    property bool muted: false
    // The icon in its outlined face (the places named so); tab glyphs stay as the font draws them.
    property bool outlined: false
    // A category row: a dot of its colour in place of the icon, and its count after the label.
    property color dot: "transparent"
    property string trailing: ""
    // The trailing text in the accent colour (a live count) rather than the secondary one.
    property bool trailingAccent: false
    // Lets the sidebar tell a row from the empty list around it.
    readonly property bool sidebarRow: true
    signal activated()
    signal menuRequested()
    // Edit mode: the row was dragged `offset` pixels up (negative) or down and let go.
    signal dropped(real offset)
    signal hideRequested()
    height: collapsed ? 40 : (editing ? 32 : 30)
    readonly property bool draggable: editing && !muted && !collapsed
    readonly property bool dragging: drag.dragging
    z: dragging ? 10 : 0
    transform: Translate { y: drag.offset }
    // Reached by the keyboard (Tab, or the pane key from the page); Enter or Space opens it.
    activeFocusOnTab: !editing || muted
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            row.activated()
            event.accepted = true
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected

    // The raised look of a dragged row: a soft shadow under it.
    Rectangle {
        visible: row.dragging
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: 7
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        radius: row.collapsed ? 10 : 7
        border.width: row.activeFocus ? 2 : 0
        border.color: AppColors.accent
        color: row.dragging ? AppColors.surface : row.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.13)
             : hover.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent"
    }
    Rectangle {
        visible: row.dot.a > 0
        width: 8
        height: 8
        radius: 3
        color: row.dot
        x: glyph.x + (glyph.size - width) / 2
        anchors.verticalCenter: parent.verticalCenter
    }
    // Edit mode's drag handle, before the icon.
    Item {
        id: handle
        objectName: "sidebarDragHandle"
        visible: row.draggable
        width: 26
        height: parent.height
        AppIcon { anchors.centerIn: parent; name: "drag_indicator"; size: 16; color: AppColors.textSecondary }
        ReorderHandle {
            id: drag
            anchors.fill: parent
            enabled: row.draggable
            onDropped: offset => row.dropped(offset)
        }
    }
    OutlinedGlyph {
        id: glyph
        objectName: "sidebarRowGlyph"
        visible: row.dot.a === 0
        filled: !row.outlined
        name: row.icon
        size: row.collapsed ? 19 : (row.editing ? 16 : 17)
        color: row.selected ? AppColors.accent : AppColors.textSecondary
        x: row.collapsed ? (row.width - size) / 2 : row.draggable ? handle.width : 10
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        textFormat: Text.PlainText
        visible: !row.collapsed
        anchors.left: glyph.right
        anchors.leftMargin: row.draggable ? 9 : 10
        anchors.right: editButtons.visible ? editButtons.left : trailingText.visible ? trailingText.left : parent.right
        // The trailing count stands 6 after the label; the row's own edge keeps 10.
        anchors.rightMargin: trailingText.visible && !editButtons.visible ? 6 : 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        elide: Text.ElideRight
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        color: row.muted ? AppColors.textSecondary
             : row.selected ? AppColors.text : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.82)
    }
    Text {
        id: trailingText
        textFormat: Text.PlainText
        visible: !row.collapsed && !row.editing && row.trailing !== ""
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.trailing
        font.family: AppTheme.sansFamily
        font.pixelSize: 11
        color: row.trailingAccent ? AppColors.accentInk : AppColors.textSecondary
    }
    Row {
        id: editButtons
        visible: row.editing && !row.muted
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        HeaderIconButton { icon: "close"; iconSize: 15
                           tooltip: AppLocalizations.of.tr("desktopSidebarRemoveItem", row.label); onTapped: row.hideRequested() }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        id: tap
        enabled: !row.editing || row.muted
        onTapped: row.activated()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: !row.editing && !row.muted
        onTapped: row.menuRequested()
    }
    SidebarToolTip {
        shown: row.collapsed && hover.hovered
        pressed: tap.pressed
        text: ComponentRules.plainForAutoText(row.label)
    }
}
