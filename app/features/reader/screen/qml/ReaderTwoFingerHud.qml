import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Reader.Screen

// The pill in the middle of the page while a pinch or a brightness swipe is under way: the text size or the
// brightness, spoken through a live region. It fades out once the layer drops it; it takes no input.
Item {
    id: hud
    property ReaderTwoFingerGestures gestures
    property var colors
    property bool eink: false
    readonly property bool shown: gestures !== null && gestures.hudKind.length > 0
    // The last value stays drawn while the pill fades.
    property string kind: "size"
    property string text: ""
    property int number: 0
    Connections {
        target: hud.gestures
        function onHudChanged() {
            if (hud.gestures.hudKind.length === 0)
                return
            hud.kind = hud.gestures.hudKind
            hud.text = hud.gestures.hudText
            hud.number = hud.gestures.hudNumber
        }
    }
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: hud.eink || UiSwitches.animationsDisabled ? 0 : 160 } }

    Rectangle {
        objectName: hud.kind === "brightness" ? "reader-brightness-pill" : "reader-pinch-size-pill"
        anchors.centerIn: parent
        width: row.implicitWidth + 32
        height: 44
        radius: 22
        // The colours of the sheets over the reader, as its other panels take them.
        color: hud.colors ? hud.colors.bg : "white"
        border.width: 1
        border.color: hud.colors ? hud.colors.border : "#22000000"
        Accessible.role: Accessible.StaticText
        Accessible.name: hud.kind === "brightness" ? AppLocalizations.of.tr("readerTwoFingerBrightnessValue", hud.number)
                                                   : AppLocalizations.of.tr("readerPinchFontSizeValue", hud.number)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                OutlinedGlyph {
                    objectName: "hudSun"
                    visible: hud.kind === "brightness"
                    anchors.centerIn: parent
                    name: "wb_sunny"
                    filled: false
                    size: 18
                    color: hud.colors ? hud.colors.text : "black"
                }
                Text {
                    textFormat: Text.PlainText
                    visible: hud.kind !== "brightness"
                    anchors.centerIn: parent
                    text: "Aa"
                    font.pixelSize: 14
                    color: hud.colors ? hud.colors.text : "black"
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "hudText"
                anchors.verticalCenter: parent.verticalCenter
                text: hud.text
                // Numbers in the monospaced face: its figures all have one width, as tabular figures do.
                font.family: AppTheme.monoFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: hud.colors ? hud.colors.text : "black"
            }
        }
    }
}
