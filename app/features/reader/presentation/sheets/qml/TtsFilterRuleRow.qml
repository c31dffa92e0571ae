import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One speech filter rule: "pattern" → replacement (a note under it), a switch and a remove button; with a drag
// index it starts with a drag handle. The host supplies the actions.
Item {
    id: row
    property var c
    property var rule: ({})          // pattern, replacement, enabled, description, replacementText
    property bool draggable: false
    signal toggled(bool on)
    signal edit()
    signal removeAsked()
    // The row was dragged by its handle `offset` pixels up (negative) or down and let go.
    signal dropped(real offset)
    readonly property bool dragging: grip.dragging
    width: parent ? parent.width : 0
    implicitHeight: Math.max(48, main.implicitHeight + 16)
    // While dragged the row follows the pointer on its own ground, above the rows it passes.
    z: dragging ? 2 : 0
    transform: Translate { y: grip.offset }
    Rectangle {
        visible: row.dragging
        anchors.fill: parent
        color: row.c.surface
    }

    readonly property color ink: rule.enabled ? c.text : Qt.rgba(c.textSecondary.r, c.textSecondary.g, c.textSecondary.b,
                                                                  c.textSecondary.a * 0.7)
    MouseArea { anchors.fill: parent; onClicked: row.edit() }
    AppIcon {
        id: handle
        visible: row.draggable
        width: visible ? 20 : 0
        name: "drag_indicator"
        size: 20
        color: grip.dragging ? row.c.accent : row.c.textTertiary
        anchors.verticalCenter: parent.verticalCenter
        ReorderHandle {
            id: grip
            objectName: "ruleDragHandle"
            anchors.fill: parent
            anchors.margins: -6
            enabled: row.draggable
            onDropped: (offset) => row.dropped(offset)
        }
    }
    Column {
        id: main
        x: handle.width + (handle.visible ? 8 : 0)
        width: row.width - x - toggle.width - remove.width - 8
        anchors.verticalCenter: parent.verticalCenter
        Row {
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, (parent.width - 24) / 2)
                text: "\"" + row.rule.pattern + "\""
                elide: Text.ElideRight
                font.family: AppTheme.monoFamily
                font.pixelSize: 13
                color: row.ink
            }
            AppIcon { name: "arrow_forward"; size: 14; color: row.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, (parent.width - 24) / 2)
                text: row.rule.replacementText || ""
                elide: Text.ElideRight
                font.family: AppTheme.monoFamily
                font.pixelSize: 13
                color: row.ink
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: (row.rule.description || "") !== ""
            width: parent.width
            text: row.rule.description || ""
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            color: row.c.textSecondary
        }
    }
    SheetSwitch {
        id: toggle
        objectName: "ruleSwitch"
        // A screen reader names the switch and the remove button by the rule they act on.
        Accessible.name: row.rule.pattern || ""
        anchors.right: remove.left
        anchors.verticalCenter: parent.verticalCenter
        scale: 0.8
        checked: !!row.rule.enabled
        c: row.c
        onToggled: row.toggled(checked)
    }
    ToolButton {
        id: remove
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        contentItem: AppIcon { name: "close"; size: 16; color: row.c.textSecondary }
        ToolTip.visible: hovered
        ToolTip.text: AppLocalizations.of.tr("readerTtsRemoveRule")
        Accessible.name: ToolTip.text
        onClicked: row.removeAsked()
    }
}
