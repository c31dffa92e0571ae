import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Qt5Compat.GraphicalEffects

// A compact context menu opened below an anchor rectangle (window coordinates). Entries are
// {icon, label, action, trailing, checked, destructive, enabled, outlined (the icon's outlined face)} or anything
// else for a divider. The chosen entry's action runs after the menu has closed; dismissing runs nothing.
Menu {
    id: menu
    property var entries: []
    property var chosen: null
    modal: true
    // Modal (the window does not react while it is open), but the page behind is not dimmed: a context menu.
    dim: false
    padding: 4
    // As wide as the longest entry needs, between 220 and 320; a label longer than that is elided and shows
    // whole in its tooltip.
    readonly property real rowPadding: 32
    property real widestRow: 0
    function measureRows() {
        let widest = 0
        for (const e of menu.entries) {
            if (!e || e.label === undefined)
                continue
            labelMetrics.text = e.label
            let w = menu.rowPadding + 17 + 12 + labelMetrics.advanceWidth
            if (e.trailing) {
                trailingMetrics.text = e.trailing
                w += 12 + trailingMetrics.advanceWidth
            }
            if (e.checked)
                w += 12 + 17
            widest = Math.max(widest, w)
        }
        widestRow = Math.ceil(widest)
    }
    onEntriesChanged: measureRows()
    Component.onCompleted: measureRows()
    width: Math.max(220, Math.min(320, widestRow + 2 * padding))
    TextMetrics { id: labelMetrics; font: AppTheme.font(AppTheme.sansFamily, 13.5, Font.Normal) }
    TextMetrics { id: trailingMetrics; font.pixelSize: 12 }
    // Raised over the page (elevation 8): a soft shadow under the rounded surface.
    background: Item {
        RectangularGlow {
            visible: !AppColors.eink
            y: 4
            width: parent.width
            height: parent.height
            glowRadius: 8
            spread: 0
            cornerRadius: 10 + glowRadius
            color: Qt.rgba(0, 0, 0, AppColors.dark ? 0.45 : 0.18)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppColors.surface
            border.color: AppColors.hairline
            border.width: 0.5
        }
    }

    function openAt(anchor) {
        chosen = null
        x = anchor.x - (parent ? parent.mapToItem(null, 0, 0).x : 0)
        y = anchor.y + anchor.height - (parent ? parent.mapToItem(null, 0, 0).y : 0)
        open()
    }
    onClosed: {
        const action = chosen
        chosen = null
        if (action)
            Qt.callLater(action)
    }

    Repeater {
        model: menu.entries
        delegate: Loader {
            required property var modelData
            readonly property bool isItem: modelData && modelData.label !== undefined
            width: menu.availableWidth
            sourceComponent: isItem ? rowComponent : dividerComponent
            Component {
                id: rowComponent
                ItemDelegate {
                    id: entryRow
                    width: menu.availableWidth
                    height: 36
                    leftPadding: menu.rowPadding / 2
                    rightPadding: menu.rowPadding / 2
                    enabled: modelData.enabled === undefined || modelData.enabled
                    opacity: enabled ? 1 : 0.4
                    readonly property color tint: modelData.destructive ? "#C97B6B" : AppColors.text
                    ToolTip.visible: hovered && label.truncated
                    ToolTip.text: ComponentRules.plainForAutoText(modelData.label)
                    ToolTip.delay: 500
                    contentItem: Row {
                        spacing: 12
                        OutlinedGlyph { id: leadIcon; name: modelData.icon || ""; filled: !modelData.outlined; size: 17
                                  width: name.length > 0 ? size : 0
                                  anchors.verticalCenter: parent.verticalCenter
                                  color: modelData.destructive ? "#C97B6B" : AppColors.textSecondary }
                        Text { id: label; text: modelData.label; font: AppTheme.font(AppTheme.sansFamily, 13.5, Font.Normal)
                               textFormat: Text.PlainText
                               color: entryRow.tint; elide: Text.ElideRight; anchors.verticalCenter: parent.verticalCenter
                               width: Math.max(0, entryRow.availableWidth - leadIcon.width - 12
                                                  - (trailingText.visible ? trailingText.implicitWidth + 12 : 0)
                                                  - (checkIcon.visible ? checkIcon.width + 12 : 0)) }
                        Text { id: trailingText; visible: !!modelData.trailing; text: modelData.trailing || ""
                               textFormat: Text.PlainText
                               color: AppColors.textSecondary; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                        AppIcon { id: checkIcon; visible: !!modelData.checked; name: "check"; size: 17; color: AppColors.accent
                                  anchors.verticalCenter: parent.verticalCenter }
                    }
                    onClicked: { menu.chosen = modelData.action; menu.close() }
                }
            }
            Component {
                id: dividerComponent
                Item { width: menu.availableWidth; height: 9
                       Rectangle { anchors.centerIn: parent; width: parent.width - 8; height: 1; color: AppColors.hairline } }
            }
        }
    }
}
