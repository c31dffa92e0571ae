import QtQuick
import Velmora.Theme
import Velmora.Onboarding
import Velmora.Components

// Listening: the page is read aloud with the spoken word marked and a waveform that pulses. Plays no sound.
Item {
    id: root
    property real t: 0
    readonly property var f: StageScenes.listen(t)
    readonly property string accentRgb: Math.round(AppColors.accent.r * 255) + "," + Math.round(AppColors.accent.g * 255)
                                        + "," + Math.round(AppColors.accent.b * 255)

    Column {
        x: 16
        width: root.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        StagePage {
            width: parent.width
            opacity: root.f.pageOpacity
            transform: Translate { y: root.f.pageY }
            Column {
                width: parent.width
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: "OZMA OF OZ · I"
                    color: "#FF8A7A66"
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 9
                }
                Text {
                    objectName: "listenParagraph"
                    width: parent.width
                    text: StageScenes.listenMarkup(root.f.spoken, root.accentRgb)
                    textFormat: Text.RichText
                    color: "#FF3A2E1E"
                    font: AppTheme.font(AppTheme.serifFamily, 15.5)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.6)
                    wrapMode: Text.WordWrap
                }
            }
        }
        Rectangle { // the player bar
            width: parent.width
            height: 38 + 20
            radius: 14
            color: AppColors.surfaceRaised
            opacity: root.f.barOpacity
            transform: Translate { y: root.f.barY }
            Rectangle {
                id: pause
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 38
                height: 38
                radius: 19
                color: AppColors.accent
                AppIcon { anchors.centerIn: parent; name: "pause"; size: 20; color: "#FF1A1714" }
            }
            Item {
                id: wave
                x: pause.x + pause.width + 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 12 - 16 - 10
                height: 24
                Repeater {
                    model: 18
                    delegate: Rectangle {
                        required property int index
                        x: index * (wave.width - 3) / 17
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: root.f.bars[index]
                        radius: 2
                        color: index <= 10 ? AppColors.accent
                                           : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35)
                    }
                }
            }
            AppIcon {
                x: parent.width - 10 - 16
                anchors.verticalCenter: parent.verticalCenter
                name: "airplanemode_active"
                size: 16
                color: AppColors.accent
            }
        }
    }
}
