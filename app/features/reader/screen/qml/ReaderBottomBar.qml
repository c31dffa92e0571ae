import QtQuick
import Velmora.L10n
import Velmora.Reader.Screen

// The plain bottom bar until the reader controls arrive: previous and next chapter around the scrubber, the
// chapter's number and its percentage.
Rectangle {
    id: bar
    property ReaderScreenController controller
    readonly property var colors: controller.colors
    // Auto-scroll controls, in the continuous mode only.
    readonly property bool autoScrollControls: controller.scrollMode !== "paginated"
    signal autoScrollSpeedRequested()
    signal sleepTimerRequested()
    height: 92
    color: colors.surface
    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: bar.colors.divider }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        Row {
            width: parent.width
            height: 24
            Text {
                width: parent.width / 2
                text: AppLocalizations.of.tr("libraryChapterNumber", bar.controller.chapterIdx + 1)
                      + (bar.controller.chapterCount > 0 ? " / " + bar.controller.chapterCount : "")
                color: bar.colors.textSecondary
                font.pixelSize: 12
            }
            Text {
                width: parent.width / 2
                horizontalAlignment: Text.AlignRight
                text: (bar.controller.chapterMetricLabel.length > 0 ? bar.controller.chapterMetricLabel + "  \u00B7  " : "")
                      + AppLocalizations.of.tr("readerPercent", bar.controller.wholePercent(bar.controller.chapterProgress))
                color: bar.colors.textSecondary
                font.pixelSize: 12
                font.family: "JetBrains Mono"
            }
        }
        Row {
            width: parent.width
            spacing: 8
            ChapterButton {
                glyph: "\u2039"
                tip: AppLocalizations.of.tr("readerPreviousChapter")
                enabled: bar.controller.chapterIdx > 0
                onTapped: bar.controller.goToAdjacentChapter(false)
            }
            ChapterButton {
                visible: bar.autoScrollControls
                glyph: bar.controller.autoScrolling ? "\u2016" : "\u25B8"
                tip: AppLocalizations.of.tr("readerAutoScroll")
                onTapped: bar.controller.toggleAutoScroll()
            }
            ReaderProgressScrubber {
                width: parent.width - 2 * 44 - 16 - (bar.autoScrollControls ? 44 + speedButton.width + sleepButton.width + 24 : 0)
                anchors.verticalCenter: parent.verticalCenter
                value: bar.controller.chapterProgress
                fillColor: bar.colors.accent
                trackColor: Qt.rgba(bar.colors.text.r, bar.colors.text.g, bar.colors.text.b, 0.12)
                bubbleTextColor: bar.colors.bg
                controller: bar.controller
                onSeek: fraction => bar.controller.seekInChapter(fraction)
                onScrubbing: dragging => bar.controller.setBarDragging(dragging)
            }
            TextButton {
                id: speedButton
                visible: bar.autoScrollControls
                label: AppLocalizations.of.tr("readerAutoScrollSpeedValue", Math.round(bar.controller.autoScrollSpeed))
                tip: AppLocalizations.of.tr("readerAutoScrollSpeed")
                onTapped: bar.autoScrollSpeedRequested()
            }
            TextButton {
                id: sleepButton
                visible: bar.autoScrollControls
                readonly property int secondsLeft: bar.controller.sleepSecondsLeft
                label: secondsLeft > 0 ? Math.floor(secondsLeft / 60) + ":" + String(secondsLeft % 60).padStart(2, "0") : "\u263E"
                tip: AppLocalizations.of.tr("readerSleepTimer")
                onTapped: bar.sleepTimerRequested()
            }
            ChapterButton {
                glyph: "\u203A"
                tip: AppLocalizations.of.tr("readerNextChapter")
                enabled: bar.controller.chapterIdx < bar.controller.chapterCount - 1
                onTapped: bar.controller.goToAdjacentChapter(true)
            }
        }
    }

    component TextButton: Rectangle {
        id: textButton
        property string label
        property string tip
        signal tapped()
        width: visible ? Math.max(44, buttonText.implicitWidth + 16) : 0
        height: 44; radius: 22
        anchors.verticalCenter: parent.verticalCenter
        color: textTap.pressed ? Qt.rgba(bar.colors.text.r, bar.colors.text.g, bar.colors.text.b, 0.08) : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Text {
            id: buttonText
            anchors.centerIn: parent
            text: textButton.label
            color: bar.colors.textSecondary
            font.pixelSize: 12
            font.family: "JetBrains Mono"
        }
        TapHandler { id: textTap; onTapped: textButton.tapped() }
    }

    component ChapterButton: Rectangle {
        id: button
        property string glyph
        property string tip
        signal tapped()
        width: 44; height: 44; radius: 22
        color: tap.pressed ? Qt.rgba(bar.colors.text.r, bar.colors.text.g, bar.colors.text.b, 0.08) : "transparent"
        opacity: enabled ? 1 : 0.3
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Text { anchors.centerIn: parent; text: button.glyph; color: bar.colors.text; font.pixelSize: 26 }
        TapHandler { id: tap; enabled: button.enabled; onTapped: button.tapped() }
    }
}
