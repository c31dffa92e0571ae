import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects as Effects
import Velmora.L10n
import Velmora.Tts

// A small card above the control that opened it: the speed slider or the sleep timer (minutes and chapter
// counts). It follows the controller's state while open and closes on a tap outside.
Popup {
    id: popup
    objectName: "ttsAnchoredPopup"
    Material.accent: popup.colors.accent
    property var anchorItem
    property string kind: "speed" // or "timer"
    property var colors
    property bool reducedMotion: false
    parent: Overlay.overlay
    modal: true
    dim: false
    padding: 14
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    readonly property rect placed: {
        const a = anchorItem ? anchorItem.mapToItem(parent, 0, 0, anchorItem.width, anchorItem.height) : Qt.rect(0, 0, 0, 0)
        return TtsPlayback.abovePopupRect(parent ? parent.width : 400, parent ? parent.height : 800, a,
                                          TtsPlayback.abovePopupMaxWidth(parent ? parent.width : 400), implicitHeight)
    }
    x: placed.x
    y: placed.y
    width: placed.width
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popup.reducedMotion ? 0 : 140; easing.type: Easing.OutQuad } }
    onClosed: destroy()
    background: Rectangle {
        color: popup.colors.surface
        radius: 14
        border.width: 1
        border.color: popup.colors.divider
        // The card's shadow, left out with reduced motion.
        Effects.RectangularGlow {
            objectName: "ttsPopupShadow"
            z: -1
            opacity: popup.reducedMotion ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            y: 4
            width: parent.width
            height: parent.height
            glowRadius: 8
            spread: 0
            cornerRadius: parent.radius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.18)
        }
    }

    readonly property bool chaptersRunning: TtsPlayback.sleepChaptersLeft >= 1
    contentItem: Column {
        spacing: 8
        Row {
            width: parent.width
            Text {
                textFormat: Text.PlainText
                width: parent.width - valueLabel.implicitWidth
                text: AppLocalizations.of.tr(popup.kind === "speed" ? "settingsTtsSectionSpeed" : "ttsSleepTimer")
                color: popup.colors.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                id: valueLabel
                objectName: "ttsPopupValue"
                text: popup.kind === "speed" ? TtsPlayback.speedLabel(TtsPlayback.speed)
                      : popup.chaptersRunning ? TtsPlayback.sleepChaptersStatus(TtsPlayback.sleepChaptersLeft)
                      : TtsPlayback.sleepRemainingMs < 0 ? AppLocalizations.of.tr("commonOff")
                      : TtsPlayback.clockLabel(TtsPlayback.sleepRemainingMs)
                color: popup.colors.accent
                font.pixelSize: 14
            }
        }
        Slider {
            objectName: "ttsPopupSlider"
            width: parent.width
            from: popup.kind === "speed" ? 0.5 : 0
            to: popup.kind === "speed" ? 3.0 : 60
            stepSize: popup.kind === "speed" ? 0.05 : 1
            snapMode: Slider.SnapAlways
            value: popup.kind === "speed" ? Math.max(0.5, Math.min(3, TtsPlayback.speed))
                   : TtsPlayback.sleepRemainingMs >= 0 ? Math.min(60, Math.floor(TtsPlayback.sleepRemainingMs / 1000) / 60) : 0
            onMoved: popup.kind === "speed" ? TtsPlayback.setSpeed(value) : TtsPlayback.setSleepMinutes(value)
            Accessible.name: valueLabel.text
        }
        Grid {
            id: chipGrid
            visible: popup.kind === "timer"
            width: parent.width
            columns: 2
            spacing: 6
            Repeater {
                model: [1, 2, 3, 5]
                delegate: Rectangle {
                    id: chip
                    required property int modelData
                    readonly property bool selected: TtsPlayback.sleepChaptersLeft === modelData
                    width: (chipGrid.width - 6) / 2
                    height: 34
                    radius: 17
                    color: selected ? Qt.rgba(popup.colors.accent.r, popup.colors.accent.g, popup.colors.accent.b, 0.14) : "transparent"
                    border.width: 1
                    border.color: selected ? popup.colors.accent : popup.colors.divider
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: { AppLocalizations.of.localeName; return TtsPlayback.sleepChaptersChoice(chip.modelData) }
                        color: chip.selected ? popup.colors.accent : popup.colors.text
                        font.pixelSize: 13
                        font.weight: chip.selected ? Font.Bold : Font.Normal
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: chip.selected ? TtsPlayback.cancelSleep() : TtsPlayback.setSleepAfterChapters(chip.modelData)
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: { AppLocalizations.of.localeName; return TtsPlayback.sleepChaptersChoice(chip.modelData) }
                    Accessible.checked: selected
                }
            }
        }
    }
}
