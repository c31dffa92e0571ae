import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Components

// One track of a bed: its icon, name and subtitle; a progress ring while it loads, a tick when it is chosen
// (filled while it plays). The whole row is a button.
ItemDelegate {
    id: row
    property var c
    property var track
    padding: 0
    implicitHeight: 60
    Accessible.name: track.label + ", " + track.subtitle
    background: Rectangle { color: row.pressed ? Qt.rgba(row.c.accent.r, row.c.accent.g, row.c.accent.b, 0.12) : "transparent" }
    contentItem: RowLayout {
        spacing: 14
        Item { Layout.preferredWidth: 2 }
        OutlinedGlyph { objectName: "trackIcon"; name: row.track.icon || ""; filled: false; size: 22; color: row.c.accent }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.track.label
                color: row.c.text
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.track.subtitle
                color: row.c.textSecondary
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.rightMargin: 14
            ProgressRing {
                visible: row.track.loading && row.track.progress >= 0
                anchors.centerIn: parent
                width: 18
                height: 18
                progressColor: row.c.accent
                trackColor: row.c.divider
                value: row.track.progress
            }
            AccentSpinner {
                objectName: "trackSpinner"
                visible: row.track.loading && row.track.progress < 0
                anchors.centerIn: parent
                width: 18
                height: 18
                strokeWidth: 2
                color: row.c.accent
            }
            AppIcon {
                visible: !row.track.loading && row.track.selected
                anchors.centerIn: parent
                name: row.track.playing ? "check_circle" : "check_circle_outline"
                size: 22
                color: row.c.accent
            }
        }
    }
}
