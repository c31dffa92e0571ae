import QtQuick
import VelmoraComponentsImpl
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// The one-line bar of a mini player above the tab bar: the raised background with hairlines, a 40 × 40 cover
// (the `cover` slot), two lines of text, play/pause and close. A tap elsewhere on the bar is `opened`.
Item {
    id: root
    default property alias cover: coverSlot.data
    property string title
    property string subtitle
    property bool playing: false
    property string playTooltip
    property string closeTooltip
    signal opened()
    signal toggled()
    signal closed()
    width: parent ? parent.width : implicitWidth
    implicitHeight: 56

    RectangularGlow {
        visible: !AppColors.eink && GraphicsInfo.api !== GraphicsInfo.Software
        anchors.fill: bar
        glowRadius: 8
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        id: bar
        anchors.fill: parent
        color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.97)
        Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.opened()
        }
        Row {
            x: 12
            width: parent.width - 24
            height: parent.height
            // The cover, a gap of 12, the texts up to the two buttons, which stand side by side at the end.
            Item {
                id: coverSlot
                width: 40
                height: 40
                anchors.verticalCenter: parent.verticalCenter
            }
            Item { width: 12; height: 1 }
            Column {
                width: parent.width - 40 - 12 - 80
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "miniPlayerTitle"
                    width: parent.width
                    text: root.title
                    font: AppTheme.font(AppTheme.serifFamily, 14, 500, AppTheme.tracking(-0.2, text))
                    color: AppColors.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.subtitle
                    font: AppTheme.font(AppTheme.sansFamily, 11)
                    color: AppColors.textMuted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            PillButton {
                objectName: "miniPlayerPlay"
                anchors.verticalCenter: parent.verticalCenter
                icon: root.playing ? "pause" : "play_arrow"
                tooltip: root.playTooltip
                onTapped: root.toggled()
            }
            PillButton {
                objectName: "miniPlayerClose"
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                iconSize: 18
                subdued: true
                tooltip: root.closeTooltip
                onTapped: root.closed()
            }
        }
    }
}
