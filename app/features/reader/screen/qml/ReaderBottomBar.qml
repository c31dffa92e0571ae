import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmora.Components
import Velmora.Desktop
import Velmora.L10n
import Velmora.Reader.Screen

// The bar along the bottom of the reader, one 48 px row: the user's action buttons (edited in place), the
// chapter position between the previous and next chapter, the auto-scroll and speed-read cluster, and the clock
// with the battery in full screen. Too narrow for that row, the chapter position moves to a second row above. It keeps no state: the controller gives every value and action.
Item {
    id: bar
    objectName: "readerBottomBar"
    property ReaderScreenController controller
    // The width the row is centred and capped in.
    property real contentWidth: width
    readonly property var colors: controller.colors
    readonly property bool scrollMode: controller.scrollMode !== "paginated"
    readonly property bool speedReadAvailable: bar.stateOf("rsvp").enabled
    readonly property string cluster: ReaderBars.metaCluster(speedReadAvailable, scrollMode, controller.autoScroll.running)
    readonly property bool listening: controller.listening.speechPosition.active
                                      && controller.listening.speechPosition.chapterIdx === controller.chapterIdx
    // As the desktop window says (without a window manager the window's own state stays normal).
    readonly property bool fullScreen: DesktopWindow.fullScreen
                                       || (Window.window !== null && Window.window.visibility === Window.FullScreen)
    readonly property color dim: Qt.rgba(colors.text.r, colors.text.g, colors.text.b, 0.38)
    signal autoScrollSpeedRequested()
    signal sleepTimerRequested()
    signal speedReadSettingsRequested()
    signal editAllRequested(var whenClosed)

    function tinted(alpha) { return Qt.rgba(colors.text.r, colors.text.g, colors.text.b, alpha) }
    // Whether an action can run now and, when not, why (a binding on the controller's states).
    function stateOf(action) {
        return bar.controller.actions.readerActionStates[action] || { enabled: false, reason: "readerActionUnavailable" }
    }
    // What one action's button shows and does.
    function buttonFor(action) {
        const tts = action === "tts"
        const state = bar.stateOf(action)
        return {
            icon: ReaderBars.icon(action, tts && bar.listening),
            filled: ReaderBars.iconFilled(action, tts && bar.listening),
            label: tts && bar.listening ? AppLocalizations.of.tr("readerActionListening")
                                        : AppLocalizations.of.tr(ReaderBars.labelKey(action)),
            hint: tts ? AppLocalizations.of.tr(bar.listening ? "readerListenHintActive" : "readerListenHintInactive") : "",
            color: tts && bar.listening ? bar.colors.accent : bar.tinted(action === "display" ? 0.75 : 0.6),
            enabled: state.enabled,
            reason: state.reason
        }
    }

    Rectangle {
        anchors.fill: parent
        color: bar.colors.bg
        Rectangle { width: parent.width; height: 1; color: bar.tinted(0.08) }
    }

    // The one row holds everything while the chapter buttons, the percent and a usable scrubber fit beside the
    // actions and the cluster; where they would not (a narrow window, a narrow text column, a long cluster), the
    // position in the chapter takes a line of its own above the actions, so no label runs into another.
    readonly property real innerWidth: row.width - row.leftPadding - row.rightPadding
    readonly property real sideWidth: actions.width + row.spacing
                                      + (meta.visible ? meta.width + row.spacing : 0)
                                      + (clock.visible ? clock.width + row.spacing : 0)
    readonly property real progressNeeds: prevButton.width + nextButton.width + 3 * progressRow.spacing
                                          + position.implicitWidth + 48
    readonly property bool wrapped: bar.sideWidth + bar.progressNeeds > bar.innerWidth
    height: wrapped ? 96 : 48

    Row {
        id: row
        width: isFinite(bar.contentWidth) ? Math.min(bar.width, bar.contentWidth) : bar.width
        height: 48
        y: bar.height - height
        anchors.horizontalCenter: parent.horizontalCenter
        leftPadding: 8
        rightPadding: 8
        spacing: 12

        EditableActionRow {
            id: actions
            anchors.verticalCenter: parent.verticalCenter
            controller: bar.controller
            accent: bar.colors.accent
            // Its menu is a panel over the reader: the sheets' colours, not the page's.
            sheetColors: bar.controller.sheetColors
            buttonFor: a => bar.buttonFor(a)
            onActionTapped: a => bar.controller.actions.runReaderAction(a)
            onEditAllRequested: whenClosed => bar.editAllRequested(whenClosed)
        }

        // Where the position row stands in the one-row form; on its own line it is the room between the actions
        // and the cluster.
        Item {
            id: progressSlot
            width: Math.max(0, bar.innerWidth - bar.sideWidth)
            height: parent.height
        }

        Row {
            id: meta
            objectName: "readerMetaCluster"
            visible: bar.cluster !== "none"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Row {
                visible: bar.cluster === "autoScroll" || bar.cluster === "both"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Chip {
                    objectName: "autoScrollToggle"
                    icon: bar.controller.autoScroll.running ? "motion_photos_on" : "motion_photos_off"
                    text: AppLocalizations.of.tr("readerAutoScroll")
                    spoken: AppLocalizations.of.tr("readerAutoScroll")
                    hint: AppLocalizations.of.tr("readerAutoScrollHint")
                    tint: bar.controller.autoScroll.running ? bar.colors.accent : bar.tinted(0.3)
                    checked: bar.controller.autoScroll.running
                    onTapped: bar.controller.autoScroll.toggle()
                    onHeld: bar.autoScrollSpeedRequested()
                }
                Chip {
                    objectName: "autoScrollSpeedChip"
                    visible: bar.controller.autoScroll.running
                    outlined: true
                    trailingIcon: "tune"
                    mono: true
                    text: Math.round(bar.controller.autoScroll.speed)
                          + " " + AppLocalizations.of.tr("readerAutoScrollSpeedUnit")
                    spoken: AppLocalizations.of.tr("readerAutoScrollSpeed")
                    tint: bar.colors.accent
                    onTapped: bar.autoScrollSpeedRequested()
                }
                Chip {
                    objectName: "sleepTimerChip"
                    visible: bar.controller.autoScroll.running
                    readonly property int secondsLeft: bar.controller.autoScroll.sleepSecondsLeft
                    outlined: true
                    mono: true
                    icon: "bedtime"
                    iconFilled: secondsLeft > 0
                    text: { AppLocalizations.of.localeName; return secondsLeft > 0 ? ReaderBars.sleepRemaining(secondsLeft) : "" }
                    spoken: AppLocalizations.of.tr("readerSleepTimer")
                    hint: AppLocalizations.of.tr("readerSleepTimerHint")
                    tint: secondsLeft > 0 ? bar.colors.accent : bar.tinted(0.3)
                    onTapped: bar.sleepTimerRequested()
                }
            }
            Rectangle {
                visible: bar.cluster === "both"
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 18
                color: bar.tinted(0.12)
            }
            Chip {
                objectName: "speedReadChip"
                visible: bar.cluster === "speedRead" || bar.cluster === "both"
                icon: "speed"
                text: AppLocalizations.of.tr("readerActionSpeedRead")
                spoken: AppLocalizations.of.tr("readerActionSpeedRead")
                hint: AppLocalizations.of.tr("readerSpeedReadHint")
                tip: ReaderBars.tooltipFor(AppLocalizations.of.tr("readerActionSpeedRead"), "rsvp",
                                           ReaderBars.shortcutsRevision)
                tint: bar.tinted(0.3)
                onTapped: bar.controller.actions.runReaderAction("rsvp")
                onHeld: bar.speedReadSettingsRequested()
                onSecondary: bar.speedReadSettingsRequested()
            }
        }

        ReaderClockBattery {
            id: clock
            visible: bar.fullScreen
            anchors.verticalCenter: parent.verticalCenter
            colors: bar.colors
            showPercent: bar.controller.prefs.showBatteryPercent === true
            alwaysShowBattery: true
            textOpacity: 0.45
            fontSize: 11
        }
    }

    // The position in the chapter between the chapter buttons: in its slot of the row, or across the line above.
    Row {
        id: progressRow
        objectName: "readerProgressRow"
        x: row.x + (bar.wrapped ? row.leftPadding : progressSlot.x)
        width: bar.wrapped ? bar.innerWidth : progressSlot.width
        height: 48
        spacing: 10
        ChapterNavButton {
            id: prevButton
            objectName: "previousChapterButton"
            next: false
            label: AppLocalizations.of.tr("readerChapterShort", bar.controller.chapterIdx)
            spoken: AppLocalizations.of.tr("readerPreviousChapter")
            shown: bar.controller.chapterIdx >= 1
            onTapped: bar.controller.navigation.goToAdjacentChapter(false)
        }
        ReaderProgressScrubber {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, progressRow.width - 3 * progressRow.spacing - prevButton.width - nextButton.width
                               - position.width)
            value: bar.controller.chapterProgress
            fillColor: bar.colors.accent
            trackColor: bar.tinted(0.12)
            bubbleTextColor: bar.colors.bg
            controller: bar.controller
            onSeek: fraction => bar.controller.navigation.seekInChapter(fraction)
            onScrubbing: dragging => bar.controller.bars.setDragging(dragging)
        }
        Text {
            textFormat: Text.PlainText
            id: position
            objectName: "readerPositionText"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 2
            width: Math.min(implicitWidth, progressRow.width * 0.4)
            text: AppLocalizations.of.tr("readerPercent", bar.controller.bars.wholePercent(bar.controller.chapterProgress))
                  + (bar.controller.readingClock.chapterMetricLabel.length > 0
                     ? "  \u00B7  " + bar.controller.readingClock.chapterMetricLabel : "")
            color: bar.dim
            font.family: "JetBrains Mono"
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        ChapterNavButton {
            id: nextButton
            objectName: "nextChapterButton"
            next: true
            label: AppLocalizations.of.tr("readerChapterShort", bar.controller.chapterIdx + 2)
            spoken: AppLocalizations.of.tr("readerNextChapter")
            shown: bar.controller.chapterIdx < bar.controller.chapterCount - 1
            onTapped: bar.controller.navigation.goToAdjacentChapter(true)
        }
    }

    // A chapter button: a chevron and "CH n", dimmed. At either end it stays in place but shows nothing, so the
    // scrubber does not move.
    component ChapterNavButton: Item {
        id: nav
        property bool next
        property string label
        property string spoken
        property bool shown
        signal tapped()
        readonly property bool mirrored: Qt.application.layoutDirection === Qt.RightToLeft
        anchors.verticalCenter: parent.verticalCenter
        width: navRow.implicitWidth + 8
        height: 32
        opacity: shown ? 1 : 0
        Accessible.role: Accessible.Button
        Accessible.name: spoken
        Accessible.ignored: !shown
        Row {
            id: navRow
            anchors.centerIn: parent
            spacing: 2
            layoutDirection: nav.next ? Qt.RightToLeft : Qt.LeftToRight
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: (nav.next !== nav.mirrored) ? "chevron_right" : "chevron_left"
                size: 16
                color: bar.tinted(0.45)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: nav.label
                color: bar.tinted(0.45)
                font.family: "JetBrains Mono"
                font.pixelSize: 11
            }
        }
        HoverHandler { enabled: nav.shown; cursorShape: Qt.PointingHandCursor }
        TapHandler { enabled: nav.shown; onTapped: nav.tapped() }
    }

    // A small labelled control of the meta cluster.
    component Chip: Rectangle {
        id: chip
        property string icon
        property bool iconFilled: true
        property string trailingIcon
        property string text
        property string spoken
        property string hint
        property string tip
        property bool outlined: false
        property bool mono: false
        property bool checked: false
        signal tapped()
        signal held()
        signal secondary()
        // A press puts the tooltip away until the pointer leaves: what the chip opens (the speed-reading stage,
        // a sheet) lies over it, and the pointer resting there must not keep a tooltip floating above that.
        property bool tipDismissed: false
        readonly property bool tipShown: chipHover.hovered && !tipDismissed && tip.length > 0
        anchors.verticalCenter: parent.verticalCenter
        height: outlined ? 26 : 32
        width: chipRow.implicitWidth + (outlined ? 14 : 8)
        radius: outlined ? 13 : 8
        color: chipTap.pressed ? Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.08) : "transparent"
        property color tint
        border.width: outlined ? 1 : 0
        border.color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.6)
        Accessible.role: checked ? Accessible.CheckBox : Accessible.Button
        Accessible.checkable: checked
        Accessible.checked: checked
        Accessible.name: spoken
        Accessible.description: hint
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            OutlinedGlyph {
                objectName: "chipGlyph"
                visible: chip.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: chip.icon
                filled: chip.iconFilled
                size: 16
                color: chip.tint
            }
            Text {
                textFormat: Text.PlainText
                visible: text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                color: chip.tint
                font.family: chip.mono ? "JetBrains Mono" : "Inter"
                font.pixelSize: 11
            }
            AppIcon {
                visible: chip.trailingIcon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: chip.trailingIcon
                size: 14
                color: chip.tint
            }
        }
        HoverHandler {
            id: chipHover
            cursorShape: Qt.PointingHandCursor
            onHoveredChanged: if (!hovered) chip.tipDismissed = false
        }
        TapHandler {
            id: chipTap
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressedChanged: if (pressed) chip.tipDismissed = true
            onTapped: (point, button) => button === Qt.RightButton ? chip.secondary() : chip.tapped()
            onLongPressed: chip.held()
        }
        ToolTip.visible: chip.tipShown
        ToolTip.delay: 600
        ToolTip.text: ComponentRules.plainForAutoText(chip.tip)
    }
}
