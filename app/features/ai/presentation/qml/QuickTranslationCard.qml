import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Ai

// The quick translation popup's card: the translation of the selection, the spinner while it comes, or the
// failure. The whole card is one tap target that opens the full translation sheet.
Rectangle {
    id: card
    objectName: "quickTranslationCard"
    property string text
    property color paperColor: "#F4ECD8"
    property color textColor: "#3B2F25"
    property color accentColor: "#9C6B3B"
    property real maxWidth: 560
    signal opened()

    readonly property bool showsSomething: model.status !== "empty"
    width: Math.min(maxWidth, Math.max(120, body.implicitWidth + 32))
    height: showsSomething ? Math.max(44, body.implicitHeight + 24) : 0
    visible: showsSomething
    radius: 14
    color: Qt.rgba(paperColor.r, paperColor.g, paperColor.b, 1)
    border.width: 1
    border.color: Qt.rgba(textColor.r, textColor.g, textColor.b, 0.18)

    QuickTranslationModel {
        id: model
        quickText: card.text
    }
    // Once the card is on screen, not while it is being made.
    Component.onCompleted: Qt.callLater(() => model.begin())

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.leftMargin: -3
        anchors.rightMargin: -3
        anchors.bottomMargin: -10
        radius: 17
        color: Qt.rgba(0, 0, 0, 0.55)
        opacity: 0.35
    }

    Item {
        id: body
        x: 16
        y: 12
        width: card.width - 32
        implicitWidth: model.status === "loading" ? 24 : Math.min(card.maxWidth - 32, message.implicitWidth)
        implicitHeight: model.status === "loading" ? 24 : message.implicitHeight
        BusyIndicator {
            objectName: "quickTranslationBusy"
            visible: model.status === "loading"
            running: visible
            width: 24
            height: 24
            anchors.centerIn: parent
            Material.accent: card.accentColor
        }
        Text {
            id: message
            objectName: "quickTranslationText"
            visible: model.status === "result" || model.status === "error"
            width: Math.min(implicitWidth, body.width)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: model.status === "error" ? model.failureText : model.translated
            font.family: model.status === "error" ? AppTheme.sansFamily : AppTheme.serifFamily
            font.pixelSize: model.status === "error" ? 14 : 17
            lineHeight: 1.25
            color: model.status === "error" ? "#C97B6B" : card.textColor
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: card.opened()
    }
}
