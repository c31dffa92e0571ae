import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Tts

// The player's controls sheet: speed, a minutes sleep timer with what is left, the soundscape's quick rows,
// the way to the speech settings and stop.
Item {
    id: sheet
    objectName: "ttsControlsSheet"
    Material.accent: sheet.colors.accent
    property var controller: null
    property var stopAction: null
    Component.onCompleted: {
        controller = TtsScreens.pendingController
        stopAction = TtsScreens.pendingOnStop
    }
    readonly property var colors: controller ? controller.colors : ({ text: "black", textSecondary: "#666", accent: "#b5793e", divider: "#ddd" })
    readonly property bool running: TtsPlayback.sleepTimeSet || TtsPlayback.sleepChaptersLeft >= 1
    readonly property real timerValue: (TtsPlayback.sleepTimeSet || TtsPlayback.sleepChaptersLeft > 0) && TtsPlayback.sleepRemainingMs >= 0
                                       ? Math.min(60, Math.floor(TtsPlayback.sleepRemainingMs / 1000) / 60) : 0
    function timerLabel(x) {
        const n = Math.round(x)
        return n > 0 ? AppLocalizations.of.tr("timeMinutesShort", n) : AppLocalizations.of.tr("commonOff")
    }
    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight + 32

    component SliderSection: Column {
        id: section
        property string title
        property string valueLabel
        property string minLabel
        property string maxLabel
        property real from
        property real to
        property real value
        signal moved(real value)
        width: column.width
        spacing: 2
        Item {
            width: parent.width
            height: 22
            Text { textFormat: Text.PlainText; text: section.title.toUpperCase(); color: sheet.colors.textSecondary; font.pixelSize: 12; font.letterSpacing: AppTheme.tracking(1, text) }
            Text {
                objectName: "sliderSectionValue"
                anchors.right: parent.right
                text: section.valueLabel
                textFormat: Text.PlainText
                color: sheet.colors.accent
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        AppSlider {
            colors: sheet.colors
            id: sectionSlider
            objectName: "sliderSectionSlider"
            width: parent.width
            from: section.from
            to: section.to
            value: section.value
            onMoved: section.moved(value)
            Accessible.name: section.title
            // The style's track (4 high) stays; the thumb is larger than the style's, with a touch overlay of
            // twice its radius while it is pressed or hovered.
            handle: Item {
                x: sectionSlider.leftPadding + sectionSlider.visualPosition * (sectionSlider.availableWidth - width)
                y: sectionSlider.topPadding + (sectionSlider.availableHeight - height) / 2
                width: 18
                height: 18
                Rectangle {
                    objectName: "sliderTouchOverlay"
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    radius: 18
                    visible: sectionSlider.pressed || sectionSlider.hovered
                    color: Qt.rgba(sheet.colors.accent.r, sheet.colors.accent.g, sheet.colors.accent.b, 0.12)
                }
                Rectangle { anchors.fill: parent; radius: 9; color: sheet.colors.accent }
            }
        }
        Item {
            width: parent.width - 24
            x: 12
            height: 16
            Text { textFormat: Text.PlainText; text: section.minLabel; color: sheet.colors.textSecondary; font.pixelSize: 12 }
            Text { textFormat: Text.PlainText; anchors.right: parent.right; text: section.maxLabel; color: sheet.colors.textSecondary; font.pixelSize: 12 }
        }
    }

    Column {
        id: column
        x: 20
        y: 12
        width: parent.width - 40
        spacing: 12
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("ttsControlsSheetTitle")
            color: sheet.colors.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        SliderSection {
            objectName: "ttsControlsSpeed"
            title: AppLocalizations.of.tr("settingsTtsSectionSpeed")
            value: Math.max(0.5, Math.min(3, TtsPlayback.speed))
            valueLabel: TtsPlayback.speedLabel(value)
            minLabel: TtsPlayback.speedLabel(0.5)
            maxLabel: TtsPlayback.speedLabel(3)
            from: 0.5
            to: 3
            onMoved: (v) => TtsPlayback.setSpeed(v)
        }
        SliderSection {
            objectName: "ttsControlsSleep"
            title: AppLocalizations.of.tr("ttsSleepTimer")
            value: sheet.timerValue
            valueLabel: sheet.timerLabel(sheet.timerValue)
            minLabel: AppLocalizations.of.tr("commonOff")
            maxLabel: sheet.timerLabel(60)
            from: 0
            to: 60
            onMoved: (v) => TtsPlayback.setSleepMinutes(v)
        }
        Row {
            objectName: "ttsControlsRemaining"
            visible: sheet.running
            spacing: 8
            AppIcon { name: "bedtime"; size: 18; color: sheet.colors.accent }
            Text {
                objectName: "ttsControlsRemainingText"
                textFormat: Text.PlainText
                text: TtsPlayback.sleepChaptersLeft < 1
                      ? AppLocalizations.of.tr("ttsControlsRemaining", TtsPlayback.remainingLabel(TtsPlayback.sleepRemainingMs))
                      : TtsPlayback.sleepChaptersStatus(TtsPlayback.sleepChaptersLeft)
                color: sheet.colors.accent
                font.pixelSize: 14
            }
        }
        Rectangle { width: parent.width; height: 1; color: sheet.colors.divider }
        // The soundscape's quick rows, when that area supplies them.
        Loader {
            objectName: "ambienceQuickRowsSlot"
            width: parent.width
            active: TtsLinks.ambienceQuickRows.toString().length > 0
            source: TtsLinks.ambienceQuickRows
            onLoaded: if (item.colors !== undefined) item.colors = Qt.binding(() => sheet.colors)
        }
        ItemDelegate {
            objectName: "ttsControlsVoiceEngine"
            width: parent.width
            leftPadding: 0
            rightPadding: 0
            contentItem: Row {
                spacing: 16
                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "record_voice_over"; size: 22; color: sheet.colors.text }
                Column {
                    width: column.width - 80
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("ttsControlsVoiceEngine"); color: sheet.colors.text; font.pixelSize: 15 }
                    Text { textFormat: Text.PlainText; width: parent.width; text: AppLocalizations.of.tr("ttsControlsVoiceEngineSubtitle"); color: sheet.colors.textSecondary; font.pixelSize: 12; elide: Text.ElideRight }
                }
                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 22; color: sheet.colors.textSecondary }
            }
            onClicked: {
                const controller = sheet.controller
                const overlay = sheet.Overlay.overlay
                Sheets.closeDockPanelThen(sheet, () => TtsScreens.showSettings(overlay, controller))
            }
        }
        ItemDelegate {
            objectName: "ttsControlsStop"
            width: parent.width
            leftPadding: 0
            contentItem: Row {
                spacing: 16
                AppIcon { objectName: "ttsControlsStopIcon"; anchors.verticalCenter: parent.verticalCenter; name: "stop"; size: 22; color: AppColors.error }
                Text { objectName: "ttsControlsStopText"; textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: AppLocalizations.of.tr("ttsControlStop"); color: AppColors.error; font.pixelSize: 15 }
            }
            onClicked: {
                const stop = sheet.stopAction
                Sheets.close(sheet)
                if (stop) stop(); else TtsPlayback.stop()
            }
        }
    }
}
