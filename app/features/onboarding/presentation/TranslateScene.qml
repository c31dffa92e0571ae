import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Velmora.Theme
import Velmora.Onboarding
import Velmora.Components

// Translating: a Chinese page turns into English in place, revealed from the left behind a glowing line.
Item {
    id: root
    property real t: 0
    readonly property real contentWidth: width - 32 - 36
    readonly property var f: StageScenes.translate(t, contentWidth)

    component Chip: Rectangle {
        property string label
        property bool selected
        width: chipText.implicitWidth + 20
        height: chipText.implicitHeight + 10
        radius: height / 2
        color: selected ? AppColors.accentDim : AppColors.surfaceRaised
        border.width: selected ? 0.8 : 0
        border.color: AppColors.accent
        Text {
            textFormat: Text.PlainText
            id: chipText
            anchors.centerIn: parent
            text: parent.label
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
        }
    }

    Column {
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12
        Row {
            spacing: 8
            opacity: root.f.rowOpacity
            transform: Translate { y: root.f.rowY }
            Chip { label: "中文" }
            AppIcon { name: "arrow_forward"; size: 15; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Chip {
                label: "English"
                selected: true
                opacity: root.f.englishOpacity
                scale: root.f.englishScale
            }
        }
        StagePage {
            width: parent.width
            fixedHeight: 196
            opacity: root.f.pageOpacity
            transform: Translate { y: root.f.pageY }
            Item {
                width: root.contentWidth
                height: 196 - 28
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "风刮得很猛，摇动着海水，在海面上掀起层层涟漪。风又推着涟漪的边缘，直到它们变成波浪。"
                    color: "#FF3A2E1E"
                    font.pixelSize: 15
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.8)
                    wrapMode: Text.Wrap
                    opacity: root.f.sourceOpacity
                }
                Item { // the English page, shown up to the reveal line
                    objectName: "translateReveal"
                    y: -20
                    width: root.f.revealWidth
                    height: parent.height + 40
                    clip: true
                    Rectangle {
                        y: 20
                        width: root.contentWidth
                        height: parent.height - 40
                        color: "#FFF1E8D4"
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: "The wind blew hard and joggled the water of the ocean, sending ripples across its surface. Then the wind pushed the edges of the ripples until they became waves."
                            color: "#FF3A2E1E"
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 15
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.6)
                            wrapMode: Text.WordWrap
                        }
                    }
                }
                Item { // the reveal line and its glow
                    objectName: "translateLine"
                    visible: root.f.lineShown
                    x: root.f.lineX
                    y: -14
                    width: 2
                    height: parent.height + 28
                    // The glow: the accent at 60 %, spread 2 beyond the line and blurred 12.
                    Effects.RectangularGlow {
                        objectName: "translateLineGlow"
                        anchors.centerIn: parent
                        width: 2 + 2 * 2
                        height: parent.height + 2 * 2
                        glowRadius: 12
                        spread: 0
                        cornerRadius: glowRadius
                        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.6)
                    }
                    Rectangle { anchors.fill: parent; color: AppColors.accent }
                }
            }
        }
    }
}
