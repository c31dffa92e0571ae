import QtQuick
import Velmora.L10n
import Velmora.Reader.Screen

// The bottom bar's action buttons, edited where they sit: hold a button and slide it to another slot, or hold
// without sliding (or right-click) for its menu. The rules live in ReaderActionRowModel; this view reports the
// presses, lifts the held button and shows the menu over it.
Item {
    id: row
    objectName: "editableActionRow"
    property ReaderScreenController controller
    property color accent
    property var sheetColors
    // The button's colour, handler and label come from the bar.
    property var buttonFor
    // Asks for the toolbar-buttons sheet; `whenClosed` is called once it has closed (or could not open).
    signal editAllRequested(var whenClosed)
    signal actionTapped(string action)
    readonly property alias model: rowModel
    readonly property real slotWidth: 36
    width: repeater.count * slotWidth
    height: slotWidth

    ReaderActionRowModel {
        id: rowModel
        rendered: row.controller.actions.visibleReaderActions
        stored: row.controller.prefs.visibleReaderActions || []
        available: row.controller.actions.availableReaderActions
        onEditing: on => row.controller.bars.setEditingActions(on)
        onInteracted: row.controller.pointerActivity()
        onMenuRequested: action => row.openMenu(action)
    }

    function slotCentres() {
        const out = []
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            out.push(item ? item.mapToItem(null, item.width / 2, 0).x : null)
        }
        return out
    }
    function itemFor(action) {
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item && item.action === action)
                return item
        }
        return null
    }
    function openMenu(action) {
        const item = itemFor(action)
        if (!item || !Window.window) {
            rowModel.menuClosed()
            return
        }
        const p = item.mapToItem(null, 0, 0)
        menu.openFor(action, Qt.rect(p.x, p.y, item.width, item.height))
    }

    Repeater {
        id: repeater
        // One delegate per rendered action, kept through a drag (the held button must keep its press); each
        // stands at its slot in the working order.
        model: rowModel.rendered
        delegate: Item {
            id: slot
            required property string modelData
            required property int index
            readonly property string action: modelData
            readonly property var look: row.buttonFor(action)
            readonly property bool lifted: rowModel.held === action
            width: row.slotWidth
            height: row.slotWidth
            x: Math.max(0, rowModel.order.indexOf(action)) * row.slotWidth
            z: lifted ? 1 : 0
            Behavior on x { enabled: rowModel.held.length > 0; NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
            objectName: "readerAction-" + action
            Accessible.role: Accessible.Button
            Accessible.name: look.label
            // A screen reader also hears that a hold (or a right click) opens the button's menu: move, change,
            // remove. The accessibility layer here offers no actions of our own naming, only the standard ones.
            Accessible.description: look.hint.length > 0 ? look.hint + "\n" + AppLocalizations.of.tr("readerActionHoldHint")
                                                         : AppLocalizations.of.tr("readerActionHoldHint")
            Accessible.onPressAction: if (look.enabled) row.actionTapped(action)

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, slot.lifted ? 0.14 : 0)
                Behavior on color { ColorAnimation { duration: 140 } }
            }
            ReaderBarButton {
                anchors.fill: parent
                passive: true
                pressedOutside: mouse.pressed && !slot.lifted
                available: slot.look.enabled
                reason: slot.look.reason
                action: slot.action
                icon: slot.look.icon
                filled: slot.look.filled !== false
                label: slot.look.label
                hint: slot.look.hint
                color: slot.look.color
                scale: slot.lifted ? 1.12 : 1
                Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                preventStealing: true
                property bool holding: false
                onPressed: mouseEvent => {
                    holding = false
                    rowModel.interact()
                }
                onPressAndHold: mouseEvent => {
                    if (mouseEvent.button !== Qt.LeftButton)
                        return
                    holding = true
                    const p = mapToItem(null, mouseEvent.x, mouseEvent.y)
                    rowModel.holdStart(slot.action, p.x, p.y, row.slotCentres())
                }
                onPositionChanged: mouseEvent => {
                    if (holding)
                        rowModel.holdMove(mapToItem(null, mouseEvent.x, mouseEvent.y).x)
                }
                onReleased: mouseEvent => {
                    if (holding) {
                        holding = false
                        rowModel.holdEnd()
                    }
                }
                onCanceled: {
                    if (holding) {
                        holding = false
                        rowModel.holdCancel()
                    }
                }
                onClicked: mouseEvent => {
                    if (mouseEvent.button === Qt.RightButton)
                        rowModel.openMenuFor(slot.action)
                    else if (slot.look.enabled)
                        row.actionTapped(slot.action)
                }
            }
        }
    }

    ReaderActionMenu {
        id: menu
        model: rowModel
        colors: row.sheetColors
        accent: row.accent
        // After edit-all the edit (and the bars kept on screen) lasts until the sheet it opened has closed.
        onClosed: if (!editAllChosen) rowModel.menuClosed()
        onEditAll: row.editAllRequested(() => { if (rowModel) rowModel.menuClosed() })
    }
}
