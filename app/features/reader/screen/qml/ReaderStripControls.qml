import QtQuick
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Reader.Screen

// The reader's buttons as a column when it is shown inside the side strip: back at the top, the utilities
// (search, AI, download, speed read) under it, and the user's actions at the bottom with listen last. When the
// strip is too short the utilities fold into one more button with a small panel. Every press records its
// button as the strip anchor, so the sheet it opens pops out beside it.
Item {
    id: strip
    objectName: "readerStripControls"
    property ReaderScreenController controller
    readonly property var colors: controller.colors
    readonly property bool ready: controller.hasChapter
    readonly property bool listening: controller.listening.speechPosition.active
                                      && controller.listening.speechPosition.chapterIdx === controller.chapterIdx
    readonly property color ink: tinted(0.8)
    // The utilities, each when it can run here.
    readonly property var utilities: {
        if (!ready)
            return []
        const stored = controller.prefs.visibleReaderActions || []
        const out = []
        if (strip.enabledNow("search"))
            out.push({ action: "search", icon: "search", label: AppLocalizations.of.tr("searchInBookHint") })
        if (strip.enabledNow("ai"))
            out.push({ action: "ai", icon: "auto_awesome", label: AppLocalizations.of.tr("readerAiButton"),
                       accent: controller.showingTranslation })
        if (strip.enabledNow("download"))
            out.push({ action: "download", icon: "cloud_download", label: AppLocalizations.of.tr("readerDownloadButton") })
        if (strip.enabledNow("rsvp") && stored.indexOf("rsvp") < 0)
            out.push({ action: "rsvp", icon: "speed", label: AppLocalizations.of.tr("readerActionSpeedRead") })
        return out
    }
    readonly property var actions: ready
        ? ReaderBars.stripActions(controller.actions.visibleReaderActions.filter(a => a !== "search" && a !== "ai" && a !== "download"), true)
        : []
    readonly property bool folded: ReaderBars.stripFoldsUtilities(utilities.length, actions.length, height)

    function tinted(alpha) { return Qt.rgba(colors.text.r, colors.text.g, colors.text.b, alpha) }
    // An action's state for the shown chapter, as a binding on the controller's states.
    function stateOf(action) {
        return controller.actions.readerActionStates[action] || { enabled: false, reason: "readerActionUnavailable" }
    }
    function enabledNow(action) { return stateOf(action).enabled === true }
    function run(action) { controller.actions.runReaderAction(action) }
    function record(item) {
        const p = item.mapToItem(null, 0, 0)
        StripAnchor.record(Qt.rect(p.x, p.y, item.width, item.height))
    }

    component StripButton: ReaderBarButton {
        boxSize: 46
        iconSize: 21
        round: true
        pressRadius: 24
        onPressedDown: strip.record(this)
    }
    component Group: Rectangle {
        default property alias buttons: groupColumn.data
        width: 52
        height: groupColumn.implicitHeight + 6
        radius: width / 2
        color: Qt.tint(Qt.rgba(strip.colors.bg.r, strip.colors.bg.g, strip.colors.bg.b, 0.94), strip.tinted(0.06))
        border.width: 1
        border.color: strip.tinted(0.08)
        Column {
            id: groupColumn
            anchors.centerIn: parent
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        Group {
            StripButton {
                objectName: "stripBack"
                icon: "arrow_back"
                label: AppLocalizations.of.tr("readerBack")
                color: strip.ink
                onTapped: strip.controller.back()
            }
        }
        Group {
            visible: strip.utilities.length > 0
            Repeater {
                model: strip.folded ? [] : strip.utilities
                delegate: StripButton {
                    required property var modelData
                    objectName: "strip-" + modelData.action
                    action: modelData.action
                    icon: modelData.icon
                    // The sparkles fill while the page shows its translation.
                    filled: modelData.action !== "ai" || modelData.accent === true
                    label: modelData.label
                    color: modelData.accent ? strip.colors.accent : strip.ink
                    onTapped: strip.run(modelData.action)
                }
            }
            StripButton {
                id: more
                objectName: "stripMore"
                visible: strip.folded
                icon: "more_vert"
                label: AppLocalizations.of.tr("commonMore")
                color: strip.ink
                onTapped: strip.openMore(more)
            }
        }
    }

    Group {
        visible: strip.actions.length > 0
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        Repeater {
            model: strip.actions
            delegate: StripButton {
                required property string modelData
                readonly property bool tts: modelData === "tts"
                objectName: "strip-" + modelData
                action: modelData
                icon: ReaderBars.icon(modelData, tts && strip.listening)
                filled: ReaderBars.iconFilled(modelData, tts && strip.listening)
                label: tts && strip.listening ? AppLocalizations.of.tr("readerActionListening")
                                              : AppLocalizations.of.tr(ReaderBars.labelKey(modelData))
                hint: tts ? AppLocalizations.of.tr(strip.listening ? "readerListenHintActive" : "readerListenHintInactive") : ""
                color: tts && strip.listening ? strip.colors.accent : strip.tinted(modelData === "display" ? 0.8 : 0.65)
                available: strip.enabledNow(modelData)
                reason: strip.stateOf(modelData).reason
                onTapped: strip.controller.actions.runReaderAction(modelData)
            }
        }
    }

    // The folded utilities, one row each; a row's sheet pops out beside the more button, not the closing panel.
    Component {
        id: morePanel
        Column {
            id: panel
            width: parent ? parent.width : 240
            topPadding: 10
            bottomPadding: 10
            Repeater {
                model: strip.utilities
                delegate: DockPanelItem {
                    id: moreRow
                    required property var modelData
                    required property int index
                    objectName: "stripMoreRow-" + modelData.action
                    width: panel.width
                    height: 48
                    // The folded button as it would stand in the strip: its icon in its own colour, then its label.
                    Item {
                        id: moreRowBody
                        anchors.fill: parent
                        function choose() {
                            strip.record(more)
                            const action = moreRow.modelData.action
                            Sheets.closeDockPanelThen(panel, () => strip.run(action))
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: moreRow.modelData.label
                        Accessible.onPressAction: choose()
                        Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            radius: 12
                            color: moreRowArea.containsMouse ? strip.tinted(0.07) : "transparent"
                        }
                        Row {
                            x: 16
                            width: parent.width - 32
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            OutlinedGlyph {
                                objectName: "stripMoreGlyph"
                                anchors.verticalCenter: parent.verticalCenter
                                name: moreRow.modelData.icon
                                size: 21
                                filled: moreRow.modelData.action !== "ai" || moreRow.modelData.accent === true
                                color: moreRow.modelData.accent ? strip.colors.accent : strip.ink
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 21 - 12
                                text: moreRow.modelData.label
                                color: strip.colors.text
                                font.family: "Inter"
                                font.pixelSize: 14
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        MouseArea {
                            id: moreRowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: moreRowBody.choose()
                        }
                    }
                }
            }
        }
    }
    function openMore(button) {
        // The fill follows a new reader theme while the panel is open, as its rows do.
        Sheets.followFill(Sheets.showStripAwareSheet(strip, morePanel, {
            panelColor: Qt.tint(strip.colors.bg, strip.tinted(0.06)), backgroundColor: strip.colors.bg
        }), () => Qt.tint(strip.colors.bg, strip.tinted(0.06)))
    }
}
