import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One sidebar row: 30 high expanded (icon, label), 40 collapsed (icon only, label as tooltip). In edit mode
// it carries move and hide buttons instead of opening anything.
Item {
    id: row
    property string icon
    property string label
    property bool selected: false
    property bool collapsed: false
    property bool editing: false
    property bool muted: false
    property bool canMoveUp: false
    property bool canMoveDown: false
    // A category row: a dot of its colour in place of the icon, and its count after the label.
    property color dot: "transparent"
    property string trailing: ""
    // The trailing text in the accent colour (a live count) rather than the secondary one.
    property bool trailingAccent: false
    // Lets the sidebar tell a row from the empty list around it.
    readonly property bool sidebarRow: true
    signal activated()
    signal menuRequested()
    signal moveRequested(int delta)
    signal hideRequested()
    height: collapsed ? 40 : (editing ? 32 : 30)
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

    Rectangle {
        anchors.fill: parent
        radius: row.collapsed ? 10 : 7
        border.width: row.activeFocus ? 2 : 0
        border.color: AppColors.accent
        color: row.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.13)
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
    AppIcon {
        id: glyph
        visible: row.dot.a === 0
        name: row.icon
        size: row.collapsed ? 19 : (row.editing ? 16 : 17)
        color: row.selected ? AppColors.accent : AppColors.textSecondary
        x: row.collapsed ? (row.width - size) / 2 : 10
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        textFormat: Text.PlainText
        visible: !row.collapsed
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: editButtons.visible ? editButtons.left : trailingText.visible ? trailingText.left : parent.right
        anchors.rightMargin: 10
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
        color: row.trailingAccent ? AppColors.accent : AppColors.textSecondary
    }
    Row {
        id: editButtons
        visible: row.editing && !row.muted
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        HeaderIconButton { icon: "arrow_upward"; iconSize: 14; enabled: row.canMoveUp; opacity: enabled ? 1 : 0.3
                           tooltip: AppLocalizations.of.tr("desktopSidebarMoveUp"); onTapped: row.moveRequested(-1) }
        HeaderIconButton { icon: "arrow_downward"; iconSize: 14; enabled: row.canMoveDown; opacity: enabled ? 1 : 0.3
                           tooltip: AppLocalizations.of.tr("desktopSidebarMoveDown"); onTapped: row.moveRequested(1) }
        HeaderIconButton { icon: "remove_circle_outline"; iconSize: 14
                           tooltip: AppLocalizations.of.tr("desktopSidebarRemoveItem", row.label); onTapped: row.hideRequested() }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        enabled: !row.editing || row.muted
        onTapped: row.activated()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: !row.editing && !row.muted
        onTapped: row.menuRequested()
    }
    ToolTip.visible: row.collapsed && hover.hovered
    ToolTip.delay: 400
    ToolTip.text: row.label
}
