import QtQuick
import Velmora.Theme
import Velmora.Lamps

// The picture of today's lamps, 360 by 640 in fixed night colours whatever the theme: the monogram, the date,
// the count line, a motionless globe with the user's country and the book left with the lamp.
Item {
    id: card
    property var info: ({})
    width: 360
    height: 640
    readonly property color gold: "#D4A574"
    readonly property color light: "#EDEAE3"

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#0A0A0C" }
            GradientStop { position: 0.34; color: "#1A150F" }
            GradientStop { position: 0.8; color: "#0A0A0C" }
        }
    }
    Column {
        width: parent.width
        y: 56
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 54; height: 54; radius: 27
            color: "transparent"
            border.color: Qt.rgba(0.83, 0.647, 0.455, 0.55)
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "V"; font { family: AppTheme.serifFamily; italic: true; pixelSize: 30 } color: card.gold }
        }
        Item { width: 1; height: 32 }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; objectName: "shareDate"; text: card.info.date || ""; font { family: AppTheme.sansFamily; pixelSize: 11; letterSpacing: AppTheme.tracking(2, text) } color: Qt.rgba(0.93, 0.918, 0.89, 0.55) }
        Item { width: 1; height: 14 }
        Text {
            textFormat: Text.PlainText
            objectName: "shareLine"
            x: 30; width: parent.width - 60
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.18)
            text: card.info.line || ""
            font { family: AppTheme.serifFamily; pixelSize: 29 }
            color: card.light
        }
        Item { width: 1; height: 22 }
        LampGlobeView {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 230; height: 230
            counts: card.info.counts || ({})
            home: card.info.home || ""
            homeLit: card.info.homeLit === true
            labels: false
            ignitions: false
            night: true
            language: "en"
            interactive: false
            tappable: false
            forceStill: true
        }
        Item { width: 1; height: 22 }
        Text {
            visible: (card.info.title || "") !== ""
            x: 30; width: parent.width - 60
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
            textFormat: Text.PlainText
            text: card.info.title || ""
            font { family: AppTheme.serifFamily; italic: true; pixelSize: 19 }
            color: card.light
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        text: card.info.footer || ""
        font { family: AppTheme.sansFamily; pixelSize: 12; letterSpacing: AppTheme.tracking(0.6, text) }
        color: Qt.rgba(0.93, 0.918, 0.89, 0.5)
    }
}
