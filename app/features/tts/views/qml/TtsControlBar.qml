import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// The compact transport bar over the reader while a chapter is read aloud: progress, the paragraph counter,
// previous / play-pause / next, then the sleep timer, the soundscape, the settings and stop. A tap anywhere
// else opens the full player. It keeps no state: everything is TtsPlayback's.
Item {
    id: bar
    objectName: "ttsControlBar"
    // The reader screen's controller (colours, preferences, chapters) and its bars' content width.
    property var controller: null
    property real maxContentWidth: Infinity
    readonly property var colors: controller ? controller.colors : ({ bg: "white", text: "black", accent: "#D4A574", divider: "#ddd", surface: "#f4f4f4", textSecondary: "#666" })
    readonly property bool shown: TtsPlayback.status !== "idle"
    readonly property bool countdownShown: TtsPlayback.hasSleepTimer
                                            && (TtsPlayback.sleepRemainingMs >= 0 || TtsPlayback.sleepChaptersLeft > 0)
    visible: shown
    width: parent ? parent.width : 400
    implicitHeight: shown ? column.implicitHeight : 0
    height: implicitHeight

    function faded(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    // The cover handed to the player: the work's artwork as the reader knows it now (a novel's library row,
    // watched while the bar shows), else the one speech started with.
    readonly property string coverAddress: controller && controller.listening && controller.listening.coverAddress !== ""
                                           ? controller.listening.coverAddress : TtsPlayback.coverUrl
    function openPlayer() { TtsScreens.openPlayer(bar, bar.controller, bar.coverAddress) }
    function openSettings() { TtsScreens.showSettings(bar, bar.controller) }

    // Speech the user starts on this reader opens the player when the reader asks for it ("Open player on
    // Listen"); speech that moves on to the next chapter by itself leaves a closed player closed.
    Connections {
        target: bar.controller && bar.controller.listening ? bar.controller.listening : null
        ignoreUnknownSignals: true
        function onPlayerWanted() { bar.openPlayer() }
    }

    // Opaque: the page's lines must not show through under the buttons.
    Rectangle {
        objectName: "ttsControlBarSurface"
        anchors.fill: parent
        color: bar.faded(bar.colors.bg, 1)
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    // Taps on the empty parts open the player; the buttons take their own.
    MouseArea {
        anchors.fill: parent
        onClicked: bar.openPlayer()
    }

    Column {
        id: column
        width: isFinite(bar.maxContentWidth) ? Math.min(bar.width, bar.maxContentWidth) : bar.width
        anchors.horizontalCenter: parent.horizontalCenter

        ProgressBar {
            objectName: "ttsBarProgress"
            width: parent.width
            height: 3
            from: 0
            to: 1
            value: TtsPlayback.progress
            background: Rectangle { color: bar.faded(bar.colors.text, 0.12) }
            contentItem: Item {
                Rectangle { width: parent.width * TtsPlayback.progress; height: parent.height; color: bar.colors.text }
            }
        }

        Item {
            width: parent.width
            height: 64
            Text {
                textFormat: Text.PlainText
                id: counter
                objectName: "ttsBarCounter"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                // Past the last paragraph (the chapter spoken to its end, the next one not begun) it stays at the last.
                text: TtsPlayback.paragraphCount > 0
                      ? Math.min(TtsPlayback.paragraphIdx + 1, TtsPlayback.paragraphCount) + " / " + TtsPlayback.paragraphCount : ""
                color: bar.faded(bar.colors.text, 0.6)
                font.pixelSize: 12
            }
            Row {
                id: transport
                anchors.left: counter.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                TtsIconButton {
                    objectName: "ttsBarPrevious"
                    icon: "skip_previous"; iconSize: 30; size: 52
                    color: bar.colors.text
                    label: AppLocalizations.of.tr("ttsControlPreviousParagraph")
                    onTapped: TtsPlayback.skipParagraphs(-1)
                }
                TtsIconButton {
                    objectName: "ttsBarPlayPause"
                    icon: TtsPlayback.playing ? "pause" : "play_arrow"; iconSize: 34; size: 52
                    color: bar.colors.text
                    label: AppLocalizations.of.tr(TtsPlayback.playing ? "ttsControlPause" : "ttsControlResume")
                    onTapped: TtsPlayback.togglePlay()
                }
                TtsIconButton {
                    objectName: "ttsBarNext"
                    icon: "skip_next"; iconSize: 30; size: 52
                    color: bar.colors.text
                    label: AppLocalizations.of.tr("ttsControlNextParagraph")
                    onTapped: TtsPlayback.skipParagraphs(1)
                }
            }
            // The right-hand group shrinks as a whole when it does not fit, never grows.
            Item {
                anchors.left: transport.right
                anchors.right: parent.right
                anchors.rightMargin: 8
                height: parent.height
                Row {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    transformOrigin: Item.Right
                    scale: implicitWidth > 0 ? Math.min(1, parent.width / implicitWidth) : 1
                    TtsIconButton {
                        objectName: "ttsBarSleep"
                        // An outlined moon until a timer runs, then a filled one.
                        icon: "bedtime"; outlined: !TtsPlayback.hasSleepTimer; iconSize: 22; size: 40
                        color: TtsPlayback.hasSleepTimer ? bar.colors.text : bar.faded(bar.colors.text, 0.7)
                        label: AppLocalizations.of.tr(TtsPlayback.hasSleepTimer ? "ttsSleepCancel" : "ttsSleepTimer")
                        onTapped: TtsScreens.showSleepPicker(bar, () => bar.colors)
                    }
                    TtsIconButton {
                        objectName: "ttsBarAmbience"
                        visible: TtsLinks.ambienceOffered
                        icon: "graphic_eq"; iconSize: 22; size: 40
                        color: TtsLinks.ambienceOn ? bar.colors.accent : bar.faded(bar.colors.text, 0.7)
                        label: AppLocalizations.of.tr("ambienceTitle")
                        onTapped: TtsLinks.openAmbienceSheet()
                    }
                    TtsIconButton {
                        objectName: "ttsBarSettings"
                        icon: "tune"; iconSize: 22; size: 40
                        color: bar.faded(bar.colors.text, 0.7)
                        label: AppLocalizations.of.tr("ttsControlSettings")
                        onTapped: bar.openSettings()
                    }
                    TtsIconButton {
                        objectName: "ttsBarStop"
                        icon: "close"; iconSize: 22; size: 40
                        color: bar.faded(bar.colors.text, 0.7)
                        label: AppLocalizations.of.tr("ttsControlStop")
                        onTapped: TtsPlayback.stop()
                    }
                }
            }
        }

        // Speech paused because its engine failed twice: which engine, its words, the ways to another voice.
        TtsFailureNotice {
            objectName: "ttsBarFailure"
            width: parent.width
            leftPadding: 12
            rightPadding: 12
            bottomPadding: visible ? 8 : 0
            colors: bar.colors
        }

        // The running sleep timer: its time or chapters left and a way to cancel it.
        Item {
            objectName: "ttsBarCountdown"
            visible: bar.countdownShown
            width: parent.width
            height: visible ? 32 : 0
            AppIcon { id: moon; x: 12; anchors.verticalCenter: parent.verticalCenter; name: "bedtime"; size: 16; color: bar.colors.text }
            Text {
                textFormat: Text.PlainText
                objectName: "ttsBarCountdownText"
                anchors.left: moon.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: TtsPlayback.sleepRemainingMs >= 0
                      ? AppLocalizations.of.tr("ttsSleepIn", TtsPlayback.countdownLabel(TtsPlayback.sleepRemainingMs))
                      : TtsPlayback.sleepChaptersStatus(TtsPlayback.sleepChaptersLeft)
                color: bar.colors.text
                font.pixelSize: 13
            }
            Text {
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("commonCancel")
                font.underline: true
                font.pixelSize: 13
                color: bar.colors.text
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    cursorShape: Qt.PointingHandCursor
                    onClicked: TtsPlayback.cancelSleep()
                }
                Accessible.role: Accessible.Button
                Accessible.name: text
            }
        }
    }
}
