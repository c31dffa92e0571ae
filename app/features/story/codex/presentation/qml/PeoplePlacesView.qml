import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Desktop
import Velmora.Story.Notes
import Velmora.Story.Codex

// The story sheet's People & places pane: everyone and everything met inside the horizon, by group, in recent
// or most-seen order; a tap opens the entry's profile. Give it a new instance for a new open name.
Item {
    id: root
    objectName: "peoplePlacesView"
    property string familyKey: ""
    property var colors: ({})
    property color accent: colors.accent || "#a0703c"
    property string openName: ""
    // The story sheet closes itself before the first two; ask switches it to its Ask pane.
    signal jump(int chapterIdx)
    signal search(string text)
    signal ask(string text)

    readonly property var c: colors
    readonly property alias model: m
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function over(color, alpha) { return Qt.tint(c.bg, Qt.rgba(color.r, color.g, color.b, alpha)) }
    function groupKey(g) { return "storyCodex" + g.charAt(0).toUpperCase() + g.slice(1) }

    function open(key) {
        const popup = StoryCodexSheets.showProfileSheet(root, {
            people: m, familyKey: root.familyKey, entryKey: key, colors: () => root.colors, accent: root.accent,
            onJump: i => root.jump(i), onSearch: t => root.search(t), onAsk: t => root.ask(t),
            onOpen: k => root.open(k)
        })
        return popup
    }
    function addNote() {
        StoryNoteSheets.showCharacterNoteSheet(root, { familyKey: root.familyKey, colors: () => root.colors,
                                                       chapterIdx: m.horizonIdx >= 0 ? m.horizonIdx : -1 })
    }

    PeoplePlacesModel {
        id: m
        onChanged: {
            const key = m.takeOpenMatch()
            if (key !== "")
                Qt.callLater(() => { if (root) root.open(key) })
        }
    }
    Component.onCompleted: m.start(familyKey, openName)

    StyledBusyIndicator {
        anchors.centerIn: parent
        running: !m.loaded
        visible: running
    }

    Flickable {
        objectName: "codexEmpty"
        anchors.fill: parent
        visible: m.loaded && m.empty
        contentHeight: emptyColumn.implicitHeight + 32
        ColumnLayout {
            id: emptyColumn
            x: 20; y: 20
            width: parent.width - 40
            spacing: 12
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.tr("storyCodexEmpty")
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                color: root.c.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.tr("storyCodexEmptyNotes", root.tr("readerSelectionCharacter"))
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                color: root.c.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
            }
            IconTextButton {
                objectName: "codexEmptyAddNote"
                Material.foreground: root.accent
                text: root.tr("characterNoteAdd")
                glyph: "edit_note"
                onClicked: root.addNote()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: m.loaded && !m.empty
        spacing: 0

        ListView {
            id: chipRow
            objectName: "codexChips"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            leftMargin: 16
            rightMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            model: [""].concat(m.groups)
            DesktopWheelScroll { flickable: chipRow }
            delegate: Rectangle {
                id: chip
                required property var modelData
                readonly property bool selected: m.filter === modelData
                objectName: "codexChip_" + (modelData === "" ? "all" : modelData)
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                height: 34
                width: chipText.implicitWidth + 28
                radius: 17
                color: selected ? root.over(root.accent, 0.18) : root.c.surface
                border.color: selected ? root.accent : root.c.border
                Accessible.role: Accessible.Button
                Accessible.name: chipText.text
                Accessible.checked: selected
                Text {
                    textFormat: Text.PlainText
                    id: chipText
                    anchors.centerIn: parent
                    text: chip.modelData === "" ? root.tr("storyCodexAll") : root.tr(root.groupKey(chip.modelData))
                    color: root.c.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: chip.selected ? 600 : 400
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: { list.startOver(); m.filter = chip.modelData } }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            IconTextButton {
                objectName: "codexSort"
                Layout.minimumWidth: 44
                Layout.minimumHeight: 40
                Material.foreground: root.c.textSecondary
                glyph: "swap_vert"
                text: root.tr(m.sortFrequent ? "storyCodexSortFrequent" : "storyCodexSortRecent")
                onClicked: {
                    list.startOver()
                    m.sortFrequent = !m.sortFrequent
                }
            }
            Item { Layout.fillWidth: true }
            IconTextButton {
                objectName: "codexAddNote"
                Layout.minimumWidth: 44
                Layout.minimumHeight: 40
                Material.foreground: root.accent
                glyph: "edit_note"
                text: root.tr("characterNoteAdd")
                onClicked: root.addNote()
            }
        }

        // A note written over the list hands over new entries; the list keeps the reader's place, and starts at
        // its top for another group or order.
        PlaceKeepingListView {
            id: list
            objectName: "codexList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: m.entries
            boundsBehavior: Flickable.StopAtBounds
            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "codexRow_" + modelData.key
                width: ListView.view.width
                padding: 12
                leftPadding: 16
                rightPadding: 16
                onClicked: root.open(modelData.key)
                contentItem: RowLayout {
                    spacing: 14
                    CodexAvatar { entry: row.modelData; radius: 22; colors: root.colors; accent: root.accent
                                  Layout.alignment: Qt.AlignTop }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: root.c.text
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 15
                            font.weight: 600
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: row.modelData.subtitle !== ""
                            spacing: 4
                            AppIcon {
                                visible: row.modelData.hasNote
                                name: "edit_note"; size: 15; color: root.accent
                                Layout.alignment: Qt.AlignTop
                                Accessible.name: root.tr("characterNoteYours")
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.subtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: root.c.textSecondary
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 13
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "codexRange"
                            visible: row.modelData.firstSeen >= 0 && row.modelData.lastSeen >= 0
                            text: root.tr("storyCodexRange", row.modelData.firstSeen + 1, row.modelData.lastSeen + 1)
                            color: root.c.textTertiary
                            font.family: AppTheme.monoFamily
                            font.pointSize: 11.5 * 0.75 // 11.5 logical pixels at 96 dpi
                        }
                    }
                }
                background: Rectangle { color: row.hovered ? root.over(root.accent, 0.06) : "transparent" }
            }
        }
    }
}
