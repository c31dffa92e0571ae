import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Data
import Velmora.Reader.Rsvp

// How speed reading runs: the rate (live on a running player, stored on release), words per flash, the flash
// size, the page behind, reading on, the accent and the focus letter. Every choice is written to the reader
// settings; the stage follows them.
Item {
    id: sheet
    objectName: "rsvpSettingsSheet"
    // The running player, or null when opened from the reader's bar.
    property QtObject controller: null
    // The reader theme's own colours (bg, accent) and whether it is the e-ink theme.
    property var readerColors: ({ bg: "white", accent: "#1A6FE0" })
    property bool eink: false
    readonly property var prefs: ReaderPrefsNotifier.prefs
    property int pickedWpm: -1
    property real draggedSize: -1
    readonly property int rate: pickedWpm > 0 ? pickedWpm : (controller ? controller.wpm : (prefs.rsvpWpm || 300))
    readonly property real size: draggedSize > 0 ? draggedSize : RsvpRules.lensFontSize(prefs.fontSize || 20, prefs.rsvpFontSize || 0)
    readonly property bool sizeAutomatic: (prefs.rsvpFontSize || 0) <= 0 && draggedSize <= 0
    readonly property color ink: AppColors.text
    readonly property bool inStrip: Sheets.inStripPanel(sheet)
    width: parent ? parent.width : 420
    implicitHeight: flick.contentHeight
    height: Math.min(implicitHeight, Sheets.contentRoom(sheet, Window.window))

    function setWpm(value, commit) {
        const v = RsvpRules.clampWpm(Math.round(value))
        pickedWpm = v
        if (controller)
            controller.wpm = v
        if (commit)
            ReaderPrefsNotifier.update({ rsvpWpm: v })
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: sheet.ink
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
    }
    component Value: Text {
        textFormat: Text.PlainText
        color: AppColors.accentInk
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    component Note: Text {
        textFormat: Text.PlainText
        width: parent.width
        color: Qt.rgba(sheet.ink.r, sheet.ink.g, sheet.ink.b, 0.6)
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.5)
        wrapMode: Text.Wrap
    }
    // A choice chip: outlined, filled with the primary colour's tint when it is the current one.
    component Choice: Rectangle {
        id: choice
        property string label
        property bool selected: false
        signal chosen()
        implicitWidth: Math.max(44, choiceText.implicitWidth + 24)
        implicitHeight: 34
        radius: 8
        color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.18) : "transparent"
        // Reached by Tab like the sliders and switches; the focused chip shows a bolder edge.
        border.width: activeFocus ? 2 : 1
        border.color: selected ? AppColors.accent : activeFocus ? sheet.ink : Qt.rgba(sheet.ink.r, sheet.ink.g, sheet.ink.b, 0.2)
        activeFocusOnTab: true
        Keys.onSpacePressed: choice.chosen()
        Keys.onReturnPressed: choice.chosen()
        Keys.onEnterPressed: choice.chosen()
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.focusable: true
        Accessible.onPressAction: choice.chosen()
        Text {
            textFormat: Text.PlainText
            id: choiceText
            anchors.centerIn: parent
            text: choice.label
            color: choice.selected ? AppColors.accentInk : sheet.ink
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            font.weight: choice.selected ? Font.Medium : Font.Normal
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: choice.chosen() }
    }
    component SettingSwitch: Item {
        id: row
        property string label
        property bool checked
        signal toggled(bool on)
        width: parent.width
        height: 48
        Label { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: row.label; width: parent.width - toggle.width - 8; wrapMode: Text.Wrap }
        AppSwitch {
            id: toggle
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: row.checked
            onToggled: row.toggled(checked)
            Accessible.name: row.label
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        contentWidth: width
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            x: 20
            y: 12
            width: flick.width - 40
            spacing: 10
            Rectangle {
                // The grab handle only where the sheet can be dragged: not in a strip panel, nor in a dialog.
                visible: !sheet.inStrip && !ComponentRules.isDialog(sheet)
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36; height: 4; radius: 2
                color: Qt.rgba(sheet.ink.r, sheet.ink.g, sheet.ink.b, 0.18)
            }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("rsvpSettingsTitle")
                color: sheet.ink
                font.family: AppTheme.serifFamily
                font.pixelSize: 24
            }
            Item {
                width: parent.width; height: 24
                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("rsvpSettingsSpeed") }
                Value { objectName: "rsvpRateValue"; anchors.right: parent.right; text: AppLocalizations.of.tr("rsvpWpm", sheet.rate) }
            }
            Slider {
                objectName: "rsvpRateSlider"
                width: parent.width
                from: 100; to: 1000; stepSize: 25
                snapMode: Slider.SnapAlways
                value: sheet.rate
                Accessible.name: AppLocalizations.of.tr("rsvpWpm", sheet.rate)
                onMoved: sheet.setWpm(value, false)
                onPressedChanged: if (!pressed) sheet.setWpm(value, true)
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [200, 300, 400, 500, 700]
                    delegate: Choice {
                        required property int modelData
                        objectName: "rsvpPreset" + modelData
                        label: modelData
                        selected: modelData === sheet.rate
                        onChosen: sheet.setWpm(modelData, true)
                    }
                }
            }
            Item {
                width: parent.width; height: 44
                Label { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: AppLocalizations.of.tr("rsvpSettingsChunk") }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Repeater {
                        model: [0, 1, 2, 3]
                        delegate: Choice {
                            required property int modelData
                            objectName: "rsvpChunk" + modelData
                            label: modelData === 0 ? AppLocalizations.of.tr("rsvpSettingsAuto") : modelData
                            selected: (sheet.prefs.rsvpChunk || 0) === modelData
                            onChosen: ReaderPrefsNotifier.update({ rsvpChunk: modelData })
                        }
                    }
                }
            }
            Item {
                width: parent.width; height: 24
                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("rsvpSettingsTextSize") }
                Value {
                    objectName: "rsvpSizeValue"
                    anchors.right: parent.right
                    text: sheet.sizeAutomatic ? AppLocalizations.of.tr("rsvpSettingsAuto") : Math.round(sheet.size)
                }
            }
            Slider {
                objectName: "rsvpSizeSlider"
                width: parent.width
                from: 24; to: 72; stepSize: 1
                snapMode: Slider.SnapAlways
                value: sheet.size
                onMoved: sheet.draggedSize = value
                onPressedChanged: {
                    if (pressed)
                        return
                    ReaderPrefsNotifier.update({ rsvpFontSize: Math.round(value) })
                    sheet.draggedSize = -1
                }
            }
            Button {
                font.capitalization: Font.MixedCase
                objectName: "rsvpSizeAuto"
                visible: !sheet.sizeAutomatic
                flat: true
                text: AppLocalizations.of.tr("rsvpSettingsAuto")
                onClicked: ReaderPrefsNotifier.update({ rsvpFontSize: 0.0 })
            }
            SettingSwitch {
                objectName: "rsvpShowPageSwitch"
                label: AppLocalizations.of.tr("rsvpSettingsShowPage")
                checked: sheet.prefs.rsvpShowPage !== false
                onToggled: on => ReaderPrefsNotifier.update({ rsvpShowPage: on })
            }
            SettingSwitch {
                objectName: "rsvpAutoNextSwitch"
                label: AppLocalizations.of.tr("rsvpSettingsAutoNext")
                checked: sheet.prefs.rsvpAutoNext !== false
                onToggled: on => ReaderPrefsNotifier.update({ rsvpAutoNext: on })
            }
            Label { textFormat: Text.PlainText; visible: !sheet.eink; text: AppLocalizations.of.tr("rsvpSettingsAccent") }
            Flow {
                objectName: "rsvpAccentRow"
                visible: !sheet.eink
                width: parent.width
                spacing: 10
                readonly property string marked: RsvpRules.markedAccent(sheet.prefs.rsvpAccent || "")
                Repeater {
                    model: RsvpRules.accentSwatches(sheet.readerColors.accent, sheet.readerColors.bg)
                    delegate: RsvpSwatch {
                        required property var modelData
                        objectName: "rsvp-accent-" + (modelData.id.length > 0 ? modelData.id : "theme")
                        swatchColor: modelData.color
                        background: sheet.readerColors.bg
                        ink: sheet.ink
                        isTheme: modelData.id.length === 0
                        selected: parent.marked === modelData.id
                        name: AppLocalizations.of.tr(modelData.nameKey)
                        onPicked: ReaderPrefsNotifier.update({ rsvpAccent: modelData.id })
                    }
                }
            }
            SettingSwitch {
                objectName: "rsvpPivotSwitch"
                label: AppLocalizations.of.tr("rsvpSettingsPivotColour")
                checked: sheet.prefs.rsvpPivotColour !== false
                onToggled: on => ReaderPrefsNotifier.update({ rsvpPivotColour: on })
            }
            Note { text: AppLocalizations.of.tr("rsvpSettingsNote") }
            Note { visible: sheet.eink; text: AppLocalizations.of.tr("rsvpSettingsEinkNote") }
        }
    }
}
