import QtQuick
import VelmoraComponentsImpl
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// The frosted translucent surface under all floating chrome. E-ink: a plain background box with a 1-wide
// border. Otherwise a soft shadow, a fill of surface (dark look) or background (light look) at `fillOpacity`
// (opaque in the lite tier), a 0.5-wide border, and a backdrop blur of what lies behind (sigma 24) when a
// `backdrop` item is given and the tier is not lite.
Item {
    id: root
    property real radius: 0
    property bool elevated: false
    property real fillOpacity: 0.74
    // The item drawn behind this surface (the page), blurred under the fill.
    property Item backdrop: null
    default property alias content: contentHolder.data

    readonly property bool eink: AppColors.eink
    readonly property bool lite: UiSwitches.liteTier
    readonly property bool darkLook: ComponentRules.looksDark(AppColors.dark, AppColors.background)

    RectangularGlow {
        visible: !root.eink
        x: 0
        y: root.elevated ? 14 : 8
        width: root.width
        height: root.height
        glowRadius: (root.elevated ? 36 : 24) / 2
        spread: 0
        cornerRadius: root.radius + glowRadius
        color: Qt.rgba(0, 0, 0, root.darkLook ? (root.elevated ? 0.5 : 0.4) : 0.14)
    }

    Item {
        id: blurLayer
        anchors.fill: parent
        visible: !root.eink && !root.lite && root.backdrop !== null
        layer.enabled: visible
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: blurLayer.width
                height: blurLayer.height
                radius: root.radius
            }
        }
        ShaderEffectSource {
            id: behind
            anchors.fill: parent
            visible: false
            sourceItem: blurLayer.visible ? root.backdrop : null
            sourceRect: root.backdrop ? root.mapToItem(root.backdrop, 0, 0, root.width, root.height)
                                      : Qt.rect(0, 0, 0, 0)
            live: true
            recursive: false
        }
        // Made only while the blur is drawn: the effect builds and compiles its shaders at run time when it is
        // made, and the shader compiler keeps 5 MB of its own for the rest of the process, though a surface with
        // no backdrop, in the lite tier or hidden under another page never draws it.
        Loader {
            anchors.fill: parent
            active: blurLayer.visible
            sourceComponent: GaussianBlur {
                source: behind
                // Sigma 24; the kernel reaches two deviations, as the other frosted layers' blurs do.
                radius: 48
                samples: 49
                deviation: 24
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: {
            if (root.eink)
                return AppColors.background
            const base = root.darkLook ? AppColors.surface : AppColors.background
            return Qt.rgba(base.r, base.g, base.b, root.lite ? 1 : root.fillOpacity)
        }
        border.width: root.eink ? 1 : 0.5
        border.color: AppColors.border
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }
}
