import QtQuick
import QtQuick.Shapes as S
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Account

// The large round avatar of the account views: the emoji on a disc inside a soft accent halo, with an edit
// badge; pressing shrinks it to 96 %, a tap picks another emoji.
Item {
    id: root
    property string emoji
    property real size: 112
    signal tapped()
    readonly property var m: AccountLook.heroMetrics(size)
    width: m.halo
    height: m.halo
    Accessible.role: Accessible.Button
    Accessible.name: emoji

    Item {
        id: group
        anchors.fill: parent
        scale: tap.pressed ? 0.96 : 1
        Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

        // The halo: the accent at 16 % out to 55 % of its radius, fading to nothing at its edge. A shape's
        // gradient, since the effect's gradient added the accent to the transparent corners of its square.
        S.Shape {
            id: halo
            objectName: "heroHalo"
            anchors.fill: parent
            visible: !AppColors.eink
            S.ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: S.RadialGradient {
                    centerX: halo.width / 2
                    centerY: halo.height / 2
                    centerRadius: halo.width / 2
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: 0.0; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) }
                    GradientStop { position: 0.55; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) }
                    GradientStop { position: 1.0; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0) }
                }
                PathAngleArc {
                    centerX: halo.width / 2
                    centerY: halo.height / 2
                    radiusX: halo.width / 2
                    radiusY: halo.height / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        // The disc's shadow: black at 8 %, 5 % of the size below it, blurred over 14 %.
        RectangularGlow {
            visible: !AppColors.eink
            width: root.size
            height: root.size
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2 + root.size * 0.05
            glowRadius: root.size * 0.07
            spread: 0
            cornerRadius: root.size / 2 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        Rectangle {
            id: disc
            objectName: "heroDisc"
            anchors.centerIn: parent
            width: root.size
            height: root.size
            radius: width / 2
            color: AppColors.surface
            border.width: 1.2
            border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.55)
            Text {
                id: glyph
                anchors.centerIn: parent
                text: root.emoji
                font.pixelSize: root.m.emojiSize
                Behavior on text {
                    SequentialAnimation {
                        NumberAnimation { target: glyph; property: "opacity"; to: 0; duration: 120 }
                        PropertyAction {}
                        ParallelAnimation {
                            NumberAnimation { target: glyph; property: "opacity"; to: 1; duration: 300 }
                            NumberAnimation { target: glyph; property: "scale"; from: 0.6; to: 1; duration: 300; easing.type: Easing.OutBack }
                        }
                    }
                }
            }
        }
        Rectangle {
            objectName: "heroBadge"
            width: root.m.badge + 2 * root.m.ring
            height: width
            radius: width / 2
            color: AppColors.background
            x: parent.width - width
            y: parent.height - height - root.m.badgeInset
            Rectangle {
                anchors.centerIn: parent
                width: root.m.badge
                height: width
                radius: width / 2
                color: AppColors.accent
                AppIcon { anchors.centerIn: parent; name: "edit"; size: root.m.editIcon; color: "black" }
            }
        }
    }
    TapHandler {
        id: tap
        onTapped: root.tapped()
    }
}
