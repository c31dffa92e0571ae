import QtQuick
import Velmora.Theme
import Velmora.Onboarding
import Velmora.L10n
import Velmora.Components

// Offline reading: a chapter downloads, airplane mode goes on and the page is still there. Demo data only.
Item {
    id: root
    property real t: 0
    readonly property var f: StageScenes.offline(t)

    Column {
        x: 16
        width: root.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Rectangle { // the download
            width: parent.width
            height: 78 + 24
            radius: 14
            color: AppColors.surfaceRaised
            opacity: root.f.cardOpacity
            transform: Translate { y: root.f.cardY }
            StageCover {
                id: cover
                x: 12
                y: 12
                width: 52
                height: 78
                radius: 4
                coverId: "19"
            }
            Item {
                x: cover.x + cover.width + 12
                y: 12
                width: parent.width - x - 12
                height: 78
                Column {
                    width: parent.width
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: "Ozma of Oz"
                        color: AppColors.text
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: "L. Frank Baum"
                        color: AppColors.textMuted
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }
                }
                Column {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    spacing: 6
                    Rectangle {
                        width: parent.width
                        height: 4
                        radius: 2
                        color: AppColors.surface
                        Rectangle {
                            width: parent.width * root.f.progress
                            height: 4
                            radius: 2
                            color: AppColors.accent
                        }
                    }
                    Item {
                        width: parent.width
                        height: 22
                        StageDoneChip {
                            anchors.verticalCenter: parent.verticalCenter
                            maximumWidth: parent.width
                            label: AppLocalizations.of.tr("notifDownloadCompleteTitle3")
                            opacity: root.f.savedOpacity
                            scale: root.f.savedScale
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 14 }
        Rectangle { // airplane mode on
            anchors.horizontalCenter: parent.horizontalCenter
            width: toggleRow.implicitWidth + 18
            height: toggleRow.implicitHeight + 12
            radius: height / 2
            color: AppColors.accent
            opacity: root.f.toggleOpacity
            scale: root.f.toggleScale
            Row {
                id: toggleRow
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                AppIcon { name: "airplanemode_active"; size: 15; color: "#FF1A1714"; anchors.verticalCenter: parent.verticalCenter }
                Rectangle {
                    width: 34
                    height: 20
                    radius: 10
                    color: "#401A1714"
                    Rectangle { x: 16; y: 2; width: 16; height: 16; radius: 8; color: "white" }
                }
            }
        }
        Item { width: 1; height: 12 }
        StagePage {
            width: parent.width
            opacity: root.f.pageOpacity
            transform: Translate { y: root.f.pageY }
            Column {
                width: parent.width
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: "I"
                    color: "#FF8A7A66"
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(2, text)
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "The wind blew hard and joggled the water of the ocean, sending ripples across its surface."
                    color: "#FF3A2E1E"
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 13
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.6)
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
