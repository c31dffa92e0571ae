import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// The quick translation popup's card: the translation of the selection, the spinner while it comes, or the
// failure. The whole card is one tap target that opens the full translation sheet. It draws with the colours of
// sheets over the reader (its raised surface, pill border, text, accent and warning), as the reader's settings
// stand, whatever the page's own colours.
Rectangle {
    id: card
    objectName: "quickTranslationCard"
    property string text
    property real maxWidth: 560
    ReaderSettingsSheetModel { id: palette }
    readonly property var colors: palette.colors
    signal opened()

    readonly property bool showsSomething: model.status !== "empty"
    width: Math.min(maxWidth, Math.max(120, body.implicitWidth + 32))
    height: showsSomething ? Math.max(44, body.implicitHeight + 24) : 0
    visible: showsSomething
    radius: 14
    color: colors.surface
    border.width: 1
    border.color: colors.border

    QuickTranslationModel {
        id: model
        quickText: card.text
    }
    // Once the card is on screen, not while it is being made.
    Component.onCompleted: Qt.callLater(() => { if (model) model.begin() })

    // Raised (elevation 10): a soft shadow of black, 55 % where it is deepest, falling a little below the card
    // and fading out over 10 px; drawn as rings that overlap towards the card, so it needs no shader.
    Repeater {
        model: 10
        Rectangle {
            required property int index
            z: -1
            x: -index
            y: 5 - index
            width: card.width + 2 * index
            height: card.height + 2 * index
            radius: card.radius + index
            color: Qt.rgba(0, 0, 0, 0.077)
        }
    }

    Item {
        id: body
        x: 16
        y: 12
        width: card.width - 32
        implicitWidth: model.status === "loading" ? 24 : Math.min(card.maxWidth - 32, message.implicitWidth)
        implicitHeight: model.status === "loading" ? 24 : message.implicitHeight
        StyledBusyIndicator {
            objectName: "quickTranslationBusy"
            visible: model.status === "loading"
            running: visible
            width: 24
            height: 24
            anchors.centerIn: parent
            Material.accent: card.colors.accent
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
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.25)
            color: model.status === "error" ? card.colors.danger : card.colors.text
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: card.opened()
    }
}
