import QtQuick
import VelmoraComponentsImpl
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// How an item looks while it is dragged in a reorderable list: on a raised card that grows 2 % and casts a
// shadow as it lifts (`lift` 0 at rest .. 1 lifted), with an outline fading in. No shadows in e-ink mode.
Item {
    id: root
    property real lift: 0
    property bool eink: AppColors.eink
    property real gap: 8
    property real radius: 12
    default property alias content: holder.data
    readonly property real e: ComponentRules.easeOutCubic(lift)
    readonly property bool lightLook: !ComponentRules.looksDark(false, AppColors.background)

    Item {
        anchors.fill: parent
        scale: 1 + 0.02 * root.e
        Item {
            id: card
            width: parent.width
            height: parent.height - root.gap
            RectangularGlow {
                visible: !root.eink && root.e > 0
                y: (root.lightLook ? 5 : 8) * root.e
                width: card.width
                height: card.height
                glowRadius: (root.lightLook ? 16 : 22) * root.e / 2
                cornerRadius: root.radius + glowRadius
                color: Qt.rgba(0, 0, 0, (root.lightLook ? 0.10 : 0.45) * root.e)
            }
            RectangularGlow {
                visible: !root.eink && root.e > 0
                y: (root.lightLook ? 1 : 2) * root.e
                width: card.width
                height: card.height
                glowRadius: (root.lightLook ? 3 : 6) * root.e / 2
                cornerRadius: root.radius + glowRadius
                color: Qt.rgba(0, 0, 0, (root.lightLook ? 0.06 : 0.25) * root.e)
            }
            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: AppColors.surfaceRaised
            }
        }
        Item {
            id: holder
            anchors.fill: parent
        }
        Rectangle {
            width: parent.width
            height: parent.height - root.gap
            radius: root.radius
            color: "transparent"
            border.width: 1
            border.color: root.eink ? (root.e > 0.5 ? AppColors.border : "transparent")
                                    : Qt.rgba(AppColors.border.r, AppColors.border.g, AppColors.border.b,
                                              AppColors.border.a * root.e)
            enabled: false
        }
    }
}
