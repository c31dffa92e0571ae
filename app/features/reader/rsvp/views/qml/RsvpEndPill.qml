import QtQuick
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Rsvp

// At a chapter's end: back to the reader, and reading on when there is a chapter to read on into.
Rectangle {
    id: pill
    property var look: ({})
    property bool canReadOn: false
    signal close()
    signal readOn()
    readonly property bool eink: look.eink === true
    readonly property color emphasis: eink ? look.text : look.accent
    // What is drawn on the emphasis fill. Not named onEmphasis: QML takes an on<Name> member beside a property
    // <name> for a handler of that property's changes, and the colour was never bound (labels came out black).
    readonly property color inkOnEmphasis: eink ? look.bg : RsvpRules.onAccent(pill.emphasis)
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 60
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
            objectName: "rsvpBackToReader"
            width: backText.implicitWidth + 32; height: 44
            Accessible.role: Accessible.Button
            Accessible.name: backText.text
            Text {
                textFormat: Text.PlainText
                id: backText
                anchors.centerIn: parent
                text: AppLocalizations.of.tr("rsvpBackToReader")
                color: pill.look.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pill.close() }
        }
        Rectangle {
            objectName: "rsvpReadOnNow"
            visible: pill.canReadOn
            width: readText.implicitWidth + 36; height: 44; radius: 22
            color: pill.emphasis
            Behavior on color { ColorAnimation { duration: 200 } }
            Accessible.role: Accessible.Button
            Accessible.name: readText.text
            Text {
                textFormat: Text.PlainText
                id: readText
                anchors.centerIn: parent
                text: AppLocalizations.of.tr("rsvpReadOnNow")
                color: pill.inkOnEmphasis
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pill.readOn() }
        }
    }
}
