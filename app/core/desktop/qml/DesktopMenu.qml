import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A compact context menu opened below an anchor rectangle (window coordinates). Entries are
// {icon, label, action, trailing, checked, destructive, enabled} or anything else for a divider. The chosen
// entry's action runs after the menu has closed; dismissing runs nothing.
Menu {
    id: menu
    property var entries: []
    property var chosen: null
    modal: true
    padding: 4
    width: Math.max(220, Math.min(320, implicitContentWidth + 8))
    background: Rectangle { radius: 10; color: AppColors.surface; border.color: AppColors.hairline; border.width: 0.5 }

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
                    width: menu.availableWidth
                    height: 36
                    enabled: modelData.enabled === undefined || modelData.enabled
                    opacity: enabled ? 1 : 0.4
                    readonly property color tint: modelData.destructive ? "#C97B6B" : AppColors.text
                    contentItem: Row {
                        spacing: 12
                        AppIcon { name: modelData.icon || ""; size: 17; anchors.verticalCenter: parent.verticalCenter
                                  color: modelData.destructive ? "#C97B6B" : AppColors.textSecondary }
                        Text { text: modelData.label; font.family: AppTheme.sansFamily; font.pixelSize: 14; color: parent.parent.tint
                               elide: Text.ElideRight; anchors.verticalCenter: parent.verticalCenter }
                        Text { visible: !!modelData.trailing; text: modelData.trailing || ""; color: AppColors.textSecondary
                               font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                        AppIcon { visible: !!modelData.checked; name: "check"; size: 17; color: AppColors.accent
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
