import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl

// One timeline row: its marker (where the reader is, a summarised chapter, or a gap) on the connector, the
// label and the summary. Tapping a chapter's summary shows its go-to button.
Item {
    id: row
    property var node: ({})
    property var colors: ({})
    property color accent
    property bool fade: false
    signal toggled()
    signal jumpRequested()
    readonly property var c: colors
    readonly property bool last: node.last === true
    readonly property bool chapter: node.dot === "solid"
    objectName: chapter ? "ch" + node.chapterIdx : "node_" + node.dot
    implicitHeight: column.implicitHeight + (last ? 0 : 18)
    height: implicitHeight
    Component.onCompleted: {
        if (fade && !UiSwitches.animationsDisabled) {
            opacity = 0
            fadeIn.start()
        }
    }
    NumberAnimation {
        id: fadeIn
        target: row
        property: "opacity"
        from: 0
        to: 1
        duration: 380
        easing.type: Easing.OutCubic
    }

    // The marker column with the connector down to the next row.
    Item {
        id: marker
        width: 26
        height: parent.height
        Rectangle {
            visible: !row.last
            x: 12
            y: 14
            width: 2
            height: parent.height - 14
            color: row.c.divider
        }
        Item {
            width: 14; height: 14
            x: 6
            y: 1
            Rectangle {
                visible: row.node.dot === "here"
                anchors.centerIn: parent
                width: 20; height: 20; radius: 10
                color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.25)
            }
            Rectangle {
                visible: row.node.dot === "here"
                anchors.fill: parent
                radius: 7
                color: row.accent
                border.width: 3
                border.color: row.c.bg
            }
            Rectangle {
                visible: row.node.dot === "solid"
                anchors.centerIn: parent
                width: 10; height: 10; radius: 5
                color: row.c.text
            }
            Rectangle {
                visible: row.node.dot === "dashed"
                anchors.centerIn: parent
                width: 10; height: 10; radius: 5
                color: "transparent"
                border.width: 1.5
                border.color: row.c.textTertiary
            }
        }
    }
    Column {
        id: column
        anchors.left: marker.right
        anchors.right: parent.right
        // The label and the summary react to a tap as one; the go-to button under them keeps its own.
        Column {
            id: tapColumn
            width: parent.width
            TapHandler {
                enabled: row.chapter
                onTapped: row.toggled()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "storyNodeLabel"
                width: parent.width
                text: row.node.label || ""
                font.family: AppTheme.monoFamily
                font.pointSize: 11.5 * 0.75 // 11.5 logical pixels at 96 dpi
                font.weight: 600
                color: row.node.dot === "here" ? row.accent : row.c.textSecondary
            }
            Item { width: 1; height: row.node.text ? 4 : 0 }
            Text {
                visible: !!row.node.text
                width: parent.width
                text: row.node.text || ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, row.chapter ? 1.5 : 1.45)
                font: row.chapter ? AppTheme.font(AppTheme.serifFamily, 16, 400) : AppTheme.font(AppTheme.sansFamily, 13, 400)
                color: row.chapter ? row.c.text : row.c.textSecondary
            }
        }
        StoryTextButton {
            objectName: "storyGoTo"
            visible: row.chapter && row.node.expanded === true
            text: AppLocalizations.of.tr("storyGoToChapter", row.node.chapterIdx + 1)
            color: row.accent
            onClicked: row.jumpRequested()
        }
    }
}
