import QtQuick
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Rsvp

// Back a sentence, play or pause, on a sentence, and the rate (which opens the settings).
Rectangle {
    id: pill
    property var look: ({})
    property bool playing: false
    property string rateLabel
    property bool controlsEnabled: true
    signal back()
    signal toggle()
    signal forward()
    signal speed()
    readonly property bool eink: look.eink === true
    readonly property color emphasis: eink ? look.text : look.accent
    // What is drawn on the emphasis fill. Not named onEmphasis: QML takes an on<Name> member beside a property
    // <name> for a handler of that property's changes, and the colour was never bound (labels came out black).
    readonly property color inkOnEmphasis: eink ? look.bg : RsvpRules.onAccent(pill.emphasis)
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 64
    radius: height / 2
    color: eink ? look.bg : look.surface
    Behavior on color { ColorAnimation { duration: 200 } }
    border.width: 1
    border.color: eink ? look.text : look.divider

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Item {
            objectName: "rsvpBack"
            width: 48; height: 48
            anchors.verticalCenter: parent.verticalCenter
            opacity: pill.controlsEnabled ? 1 : 0.38
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("rsvpBackSentence")
            AppIcon { anchors.centerIn: parent; name: "replay"; size: 24; color: pill.look.text }
            MouseArea { anchors.fill: parent; enabled: pill.controlsEnabled; onClicked: pill.back() }
        }
        Rectangle {
            objectName: "rsvpToggle"
            width: 52; height: 52; radius: 26
            anchors.verticalCenter: parent.verticalCenter
            color: pill.emphasis
            Behavior on color { ColorAnimation { duration: 200 } }
            opacity: pill.controlsEnabled ? 1 : 0.38
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr(pill.playing ? "rsvpPause" : "rsvpPlay")
            AppIcon { anchors.centerIn: parent; name: pill.playing ? "pause" : "play_arrow"; size: 28; color: pill.inkOnEmphasis }
            MouseArea { anchors.fill: parent; enabled: pill.controlsEnabled; onClicked: pill.toggle() }
        }
        Item {
            objectName: "rsvpForward"
            width: 48; height: 48
            anchors.verticalCenter: parent.verticalCenter
            opacity: pill.controlsEnabled ? 1 : 0.38
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("rsvpForwardSentence")
            AppIcon {
                anchors.centerIn: parent; name: "replay"; size: 24; color: pill.look.text
                transform: Scale { origin.x: 12; xScale: -1 }
            }
            MouseArea { anchors.fill: parent; enabled: pill.controlsEnabled; onClicked: pill.forward() }
        }
        Item {
            objectName: "rsvpSpeed"
            width: rate.implicitWidth + 24; height: 48
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("rsvpChangeSpeed")
            Text {
                textFormat: Text.PlainText
                id: rate
                anchors.centerIn: parent
                text: pill.rateLabel
                color: pill.emphasis
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                Accessible.ignored: true
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pill.speed() }
        }
    }
}
