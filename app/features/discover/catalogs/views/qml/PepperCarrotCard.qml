import QtQuick
import QtQuick.Window
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One episode: its cover with a status badge (on the shelf, downloading with a stop square, or a download
// arrow), the episode number and title. The whole card is one button.
Item {
    id: card
    property var episode: ({})
    property bool inLibrary: false
    property real progress: -1
    readonly property bool downloading: !inLibrary && progress >= 0
    signal activated()
    objectName: "pepperCarrotCard_" + (episode ? episode.number : "")

    Item {
        id: coverBox
        width: parent.width
        height: width * 153 / 220
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppColors.surface
            visible: !cover.ready
        }
        RoundedImage {
            id: cover
            // Decoded at the size it is shown (the tile, in device pixels), not the picture's own.
            decodeSize: Qt.size(Math.max(1, Math.round(width * Screen.devicePixelRatio)),
                                 Math.max(1, Math.round(height * Screen.devicePixelRatio)))
            anchors.fill: parent
            radius: 10
            source: card.episode ? card.episode.coverUrl : ""
            visible: ready
        }
        Rectangle {
            objectName: "pepperCarrotBadge"
            width: 34
            height: 34
            radius: 17
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.92)
            border.width: 0.5
            border.color: AppColors.hairline
            AppIcon {
                anchors.centerIn: parent
                visible: !card.downloading
                name: card.inLibrary ? "check" : "arrow_downward"
                size: 18
                color: card.inLibrary ? AppColors.accent : AppColors.text
            }
            Item {
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: card.downloading
                ProgressRing {
                    anchors.fill: parent
                    value: card.progress > 0 ? card.progress : 0.25
                    strokeWidth: 2
                    trackColor: AppColors.hairline
                    progressColor: AppColors.accent
                    RotationAnimation on rotation {
                        running: card.downloading && card.progress <= 0
                        Motion.answering: true
                        Motion.governed: true
                        loops: Animation.Infinite
                        from: 0
                        to: 360
                        duration: 1000
                    }
                }
                Rectangle { anchors.centerIn: parent; width: 7; height: 7; radius: 1.5; color: AppColors.text }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        id: number
        anchors.top: coverBox.bottom
        anchors.topMargin: 10
        text: AppLocalizations.of.tr("comicCatalogPcEpisode", card.episode ? card.episode.number : 0).toUpperCase()
        font: AppTheme.font(AppTheme.monoFamily, 9.5, 500, AppTheme.tracking(1.1, text))
        color: AppColors.textMuted
    }
    Text {
        textFormat: Text.PlainText
        anchors.top: number.bottom
        anchors.topMargin: 3
        width: parent.width
        text: card.episode ? card.episode.title : ""
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: AppTheme.font(AppTheme.serifFamily, 16, 500)
        color: AppColors.text
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activated()
    }
    Accessible.role: Accessible.Button
    Accessible.name: !card.episode ? ""
                   : card.inLibrary ? card.episode.title + ", " + AppLocalizations.of.tr("catalogInLibrary")
                   : card.downloading ? AppLocalizations.of.tr("catalogCancelDownload", card.episode.title)
                                      : AppLocalizations.of.tr("catalogDownload", card.episode.title)
    Accessible.onPressAction: card.activated()
}
