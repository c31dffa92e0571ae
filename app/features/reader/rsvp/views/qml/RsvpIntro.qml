import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Rsvp

// The first opening of speed reading: what it does, its four gestures, and the start button. It covers the
// stage and takes every pointer.
Rectangle {
    id: intro
    objectName: "rsvpIntro"
    property var look: ({})
    property int wpm: 300
    signal start()
    readonly property bool eink: look.eink === true
    readonly property color emphasis: eink ? look.text : look.accent
    // What is drawn on the emphasis fill. Not named onEmphasis: QML takes an on<Name> member beside a property
    // <name> for a handler of that property's changes, and the colour was never bound (labels came out black).
    readonly property color inkOnEmphasis: eink ? look.bg : RsvpRules.onAccent(intro.emphasis)
    color: eink ? look.bg : Qt.rgba(0, 0, 0, 0.55)
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        contentWidth: width
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: Math.min(420, flick.width - 48)
            x: (flick.width - width) / 2
            y: Math.max(24, (flick.contentHeight - implicitHeight) / 2)
            spacing: 16
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("rsvpIntroTitle")
                color: intro.eink ? intro.look.text : "white"
                font.family: AppTheme.serifFamily
                font.pixelSize: 28
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("rsvpIntroBody")
                color: intro.eink ? intro.look.textSecondary : Qt.rgba(1, 1, 1, 0.75)
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                wrapMode: Text.Wrap
            }
            Grid {
                id: tiles
                width: parent.width
                columns: 2
                spacing: 12
                readonly property real tileWidth: (width - spacing) / 2
                readonly property real rowOne: Math.max(t1.implicitHeight, t2.implicitHeight)
                readonly property real rowTwo: Math.max(t3.implicitHeight, t4.implicitHeight)
                RsvpIntroTile {
                    id: t1
                    width: tiles.tileWidth; height: tiles.rowOne
                    look: intro.look; icon: "mouse"
                    title: AppLocalizations.of.tr("rsvpIntroClickDesktop"); body: AppLocalizations.of.tr("rsvpIntroTapBody")
                }
                RsvpIntroTile {
                    id: t2
                    width: tiles.tileWidth; height: tiles.rowOne
                    look: intro.look; icon: "swap_horiz"
                    title: "← / →"; body: AppLocalizations.of.tr("rsvpIntroSidewaysBody")
                }
                RsvpIntroTile {
                    id: t3
                    width: tiles.tileWidth; height: tiles.rowTwo
                    look: intro.look; icon: "swap_vert"
                    title: "↑ / ↓"; body: AppLocalizations.of.tr("rsvpIntroUpDownBody")
                }
                RsvpIntroTile {
                    id: t4
                    width: tiles.tileWidth; height: tiles.rowTwo
                    look: intro.look; icon: "close"
                    title: "Esc"; body: AppLocalizations.of.tr("rsvpIntroCloseBody")
                }
            }
            Rectangle {
                objectName: "rsvpIntroStart"
                width: parent.width
                height: 52
                radius: 26
                color: intro.emphasis
                Behavior on color { ColorAnimation { duration: 200 } }
                Accessible.role: Accessible.Button
                Accessible.name: startText.text
                Text {
                    textFormat: Text.PlainText
                    id: startText
                    anchors.centerIn: parent
                    text: AppLocalizations.of.tr("rsvpIntroStart", intro.wpm)
                    color: intro.inkOnEmphasis
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: intro.start() }
            }
        }
    }
}
