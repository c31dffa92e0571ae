import QtQuick
import VelmoraComponentsImpl
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// The speech bar above the classic tab bar: cover, title, chapter line, play/pause and stop. Hidden while idle,
// without a novel, and while the reader is the current route (it has its own controls).
Item {
    id: root
    NowPlayingModel { id: model }
    visible: model.miniPlayerVisible
    width: parent ? parent.width : implicitWidth
    implicitHeight: visible ? 56 : 0

    RectangularGlow {
        visible: !AppColors.eink
        anchors.fill: bar
        glowRadius: 8
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        id: bar
        anchors.fill: parent
        color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.97)
        Rectangle { width: parent.width; height: 0.5; color: AppColors.hairline }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppColors.hairline }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: model.openSpokenChapter()
        }
        Row {
            x: 12
            width: parent.width - 24
            height: parent.height
            spacing: 12
            SpeechCover {
                width: 40
                height: 40
                radius: 6
                anchors.verticalCenter: parent.verticalCenter
                coverUrl: model.speechCoverUrl
                iconSize: 18
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: Rectangle { width: 40; height: 40; radius: 6 } }
            }
            Column {
                width: parent.width - 40 - 12 - 12 - 80
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: model.listeningTitle.length > 0 ? model.listeningTitle : "Reading"
                    font: AppTheme.font(AppTheme.serifFamily, 14, 500, -0.2)
                    color: AppColors.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    text: model.listeningLine
                    font: AppTheme.font(AppTheme.sansFamily, 11)
                    color: AppColors.textMuted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            PillButton {
                anchors.verticalCenter: parent.verticalCenter
                icon: model.speechPlaying ? "pause" : "play_arrow"
                tooltip: model.speechPlaying ? "Pause" : "Resume"
                onTapped: model.speechPlaying ? model.pause() : model.resume()
            }
            PillButton {
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                iconSize: 18
                subdued: true
                tooltip: "Stop TTS"
                onTapped: model.stop()
            }
        }
    }
}
