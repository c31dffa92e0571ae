import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// Arranges the selection toolbar: which actions are buttons and in which order, which wait under "⋯", which
// are off, and whether the highlight colours show. An action is picked up after a 250 ms hold and dropped on a
// tray, or in front of a chip of the toolbar tray; a tap opens a menu of the three placements. Everything is
// read from the live reader preferences and every move is a preference write, so the editor keeps no state
// beyond the drag in progress.
Item {
    id: editor
    objectName: "selectionToolbarEditor"
    // The reader sheet's colours ({ text, textSecondary, accent, border, surface }), or null for the app's.
    property var sheetColors: null
    readonly property alias model: editorModel
    // A move the placement rules refused (nothing changed). There is no haptic engine on the desktop.
    signal refused()

    readonly property var pal: {
        const c = sheetColors
        if (c)
            return { text: c.text, secondary: c.textSecondary, accent: c.accent, outline: c.border,
                     raised: c.surface, menu: Qt.tint(c.surface, Qt.rgba(c.border.r, c.border.g, c.border.b, 0.5)) }
        return { text: AppColors.text, secondary: AppColors.textSecondary, accent: AppColors.accent,
                 outline: AppColors.border, raised: AppColors.surfaceRaised, menu: AppColors.surfaceRaised }
    }
    readonly property bool eink: AppColors.eink

    // The drag in progress: the action, the tray it came from, and what lies under the pointer (the tray's
    // placement, and on the toolbar tray the chip the action would be put in front of).
    property var dragChip: null
    property string dragFrom: ""
    property string hoverTray: ""
    property string hoverBefore: ""

    implicitHeight: column.implicitHeight

    SelectionToolbarEditorModel {
        id: editorModel
        onRefused: editor.refused()
    }

    function rgba(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    function startDrag(chip, placement, at) {
        dragChip = chip
        dragFrom = placement
        track(at)
    }
    // `at` is in the editor's coordinates.
    function track(at) {
        lifted.x = at.x - lifted.width / 2
        lifted.y = at.y - lifted.height / 2
        let tray = ""
        let before = ""
        for (const t of [toolbarTray, moreTray, offTray]) {
            const p = editor.mapToItem(t.zone, at.x, at.y)
            if (p.x >= 0 && p.y >= 0 && p.x < t.zone.width && p.y < t.zone.height)
                tray = t.placement
        }
        if (tray === "toolbar") {
            const own = toolbarTray.chipAt(editor.mapToItem(toolbarTray.flow, at.x, at.y))
            if (own !== null) {
                // A toolbar chip takes any action but its own; dropping a chip on itself does nothing.
                if (own.key === dragChip.key)
                    tray = ""
                else
                    before = own.key
            }
        }
        hoverTray = tray
        hoverBefore = before
    }
    function endDrag(drop) {
        const chip = dragChip
        const tray = hoverTray
        const before = hoverBefore
        dragChip = null
        dragFrom = ""
        hoverTray = ""
        hoverBefore = ""
        if (!drop || chip === null || tray === "")
            return
        if (tray === "toolbar")
            editorModel.move(chip.key, "toolbar", before, before === "")
        else
            editorModel.move(chip.key, tray)
    }
    function openMenu(chipItem, chip, placement) {
        placementMenu.chip = chip
        placementMenu.current = placement
        placementMenu.popup(chipItem, 0, chipItem.height)
    }

    Column {
        id: column
        width: editor.width
        spacing: 14

        // The highlight switch: the highlight action is a switch only, never a chip.
        Item {
            objectName: "highlightRow"
            width: parent.width
            height: 40
            AppIcon {
                id: hlIcon
                anchors.verticalCenter: parent.verticalCenter
                name: editorModel.highlight.icon || "brush"
                size: 18
                color: editor.pal.accent
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: hlIcon.right
                anchors.leftMargin: 10
                anchors.right: hlSwitch.left
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("readerSelectionHighlightColours")
                elide: Text.ElideRight
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                color: editor.pal.text
            }
            SheetSwitch {
                id: hlSwitch
                objectName: "highlightSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // The sheet's colours over the reader, the application's elsewhere.
                c: editor.sheetColors ? editor.sheetColors
                                      : { accent: AppColors.accent, divider: AppColors.hairline, textTertiary: AppColors.textMuted }
                checked: editorModel.highlightOn
                onToggled: {
                    editorModel.setHighlightOn(checked)
                    // Shows the stored state again until the write (or the refusal) comes back.
                    checked = Qt.binding(() => editorModel.highlightOn)
                }
            }
        }

        Tray { id: toolbarTray; placement: "toolbar"; chips: editorModel.toolbar }
        Tray { id: moreTray; placement: "more"; chips: editorModel.more }
        Tray { id: offTray; placement: "off"; chips: editorModel.off; muted: true }
    }

    // The copy that follows the pointer while dragging.
    Chip {
        id: lifted
        objectName: "liftedChip"
        visible: editor.dragChip !== null
        z: 10
        chip: editor.dragChip || ({ key: "", icon: "", label: "" })
        isLifted: true
        maxWidth: editor.width
        rotation: -0.04 * 180 / Math.PI
    }

    Menu {
        id: placementMenu
        objectName: "placementMenu"
        property var chip: null
        property string current: ""
        Material.theme: AppTheme.materialTheme
        Material.background: editor.pal.menu
        Repeater {
            model: [{ placement: "toolbar", icon: "space_bar" }, { placement: "more", icon: "more_horiz" },
                    { placement: "off", icon: "visibility_off" }]
            MenuItem {
                id: entry
                objectName: "placement_" + modelData.placement
                readonly property bool isCurrent: placementMenu.current === modelData.placement
                text: editorModel.heading(modelData.placement)
                contentItem: Row {
                    spacing: 12
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.icon
                        size: 18
                        color: entry.isCurrent ? editor.pal.accent : editor.pal.secondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: entry.isCurrent ? Font.DemiBold : Font.Normal
                        color: entry.isCurrent ? AppColors.readableOn(editor.pal.accent, editor.pal.menu) : editor.pal.text
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.isCurrent
                        name: "check"
                        size: 16
                        color: editor.pal.accent
                    }
                }
                onTriggered: {
                    if (!entry.isCurrent && placementMenu.chip)
                        editorModel.move(placementMenu.chip.key, modelData.placement)
                }
            }
        }
    }

    // One drop zone: its heading in capitals, then its chips flowing in rows.
    component Tray: Column {
        id: tray
        property string placement
        property var chips: []
        property bool muted: false
        readonly property alias flow: flow
        readonly property alias zone: zone
        readonly property bool hovered: editor.hoverTray === placement
        readonly property string heading: editorModel.heading(placement)
        width: parent ? parent.width : 0
        spacing: 6

        // The chip delegate under a point of the flow, as { key }, or null.
        function chipAt(p) {
            for (let i = 0; i < repeater.count; ++i) {
                const c = repeater.itemAt(i)
                if (c && p.x >= c.x && p.y >= c.y && p.x < c.x + c.width && p.y < c.y + c.height)
                    return { key: c.chip.key }
            }
            return null
        }

        Text {
            textFormat: Text.PlainText
            text: tray.heading.toUpperCase()
            font.family: AppTheme.monoFamily
            font.pixelSize: 10
            font.letterSpacing: AppTheme.tracking(0.8, text)
            color: editor.pal.secondary
        }
        Rectangle {
            id: zone
            objectName: "tray_" + tray.placement
            width: tray.width
            height: Math.max(48, flow.implicitHeight + 20)
            radius: 12
            color: {
                const a = editor.pal.accent
                if (tray.placement === "toolbar")
                    return editor.rgba(a, tray.hovered ? 0.12 : 0.05)
                return tray.hovered ? editor.rgba(a, 0.08) : "transparent"
            }
            border.width: tray.hovered ? 1.5 : 1
            border.color: tray.hovered ? editor.rgba(editor.pal.accent, 0.8)
                                       : tray.placement === "toolbar" ? editor.rgba(editor.pal.accent, 0.35)
                                                                      : editor.pal.outline
            Behavior on color { enabled: !editor.eink; ColorAnimation { duration: 120 } }
            Behavior on border.color { enabled: !editor.eink; ColorAnimation { duration: 120 } }

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: tray.chips.length === 0
                text: AppLocalizations.of.tr("readerToolbarTrayEmpty")
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                font.italic: true
                color: editor.pal.secondary
            }
            Flow {
                id: flow
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8
                Repeater {
                    id: repeater
                    model: tray.chips
                    Chip {
                        id: chipItem
                        objectName: "chip_" + modelData.key
                        chip: modelData
                        muted: tray.muted
                        maxWidth: flow.width
                        heading: tray.heading
                        opacity: editor.dragChip !== null && editor.dragChip.key === modelData.key ? 0.3 : 1
                        // The insertion mark: just left of the chip the action would land in front of.
                        Rectangle {
                            objectName: "insertMark"
                            visible: tray.placement === "toolbar" && editor.hoverBefore === modelData.key
                            x: -5.5
                            y: 2
                            width: 3
                            height: parent.height - 4
                            radius: 1.5
                            color: editor.pal.accent
                        }
                        MouseArea {
                            anchors.fill: parent
                            pressAndHoldInterval: 250
                            preventStealing: editor.dragChip !== null
                            onPressAndHold: (mouse) => editor.startDrag(modelData, tray.placement,
                                                                         mapToItem(editor, mouse.x, mouse.y))
                            onPositionChanged: (mouse) => {
                                if (editor.dragChip !== null)
                                    editor.track(mapToItem(editor, mouse.x, mouse.y))
                            }
                            onReleased: editor.endDrag(true)
                            onCanceled: editor.endDrag(false)
                            onClicked: editor.openMenu(chipItem, modelData, tray.placement)
                        }
                        Accessible.onPressAction: editor.openMenu(chipItem, modelData, tray.placement)
                    }
                }
            }
        }
    }

    // One action: its icon and its label on one line. Chips of the off tray are muted; the lifted copy carries
    // an accent border and a shadow.
    component Chip: Rectangle {
        id: chipBox
        property var chip
        property bool muted: false
        property bool isLifted: false
        property real maxWidth: 200
        property string heading
        implicitHeight: 34
        width: Math.min(maxWidth, row.implicitWidth + 24)
        height: implicitHeight
        radius: 10
        color: muted ? "transparent" : editor.pal.raised
        border.width: isLifted ? 1.5 : (muted ? 1 : 0.5)
        border.color: isLifted ? editor.pal.accent : editor.pal.outline
        Accessible.role: Accessible.Button
        Accessible.name: chip.label + ", " + heading

        RectangularGlow {
            visible: chipBox.isLifted && !editor.eink
            z: -1
            anchors.fill: parent
            glowRadius: 8
            cornerRadius: chipBox.radius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.28)
        }
        Row {
            id: row
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            OutlinedGlyph {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                name: chipBox.chip.icon
                filled: !chipBox.chip.outlined
                size: 16
                color: chipBox.muted ? editor.pal.secondary : editor.pal.accent
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, chipBox.maxWidth - 24 - icon.width - row.spacing)
                text: chipBox.chip.label
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: chipBox.muted ? editor.pal.secondary : editor.pal.text
            }
        }
    }
}
