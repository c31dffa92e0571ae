import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Reader.Sheets

// The Text tab: size, font, alignment, spacing, line height, margin and the three on/off text styles.
Column {
    id: tab
    property var model          // ReaderSettingsSheetModel
    readonly property var c: model.colors
    readonly property var p: model.prefs
    readonly property var t: model.textTab
    width: parent ? parent.width : 0

    function onOff() {
        return [{ value: true, label: AppLocalizations.of.tr("readerTextStyleOn") }, { value: false, label: AppLocalizations.of.tr("readerTextStyleOff") }]
    }

    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("settingsReaderSectionSize").toUpperCase()
        Item {
            width: parent.width
            height: 30
            Text {
                textFormat: Text.PlainText
                id: small
                text: "A"
                font.family: AppTheme.serifFamily
                font.pixelSize: 12
                color: tab.c.textTertiary
                anchors.verticalCenter: parent.verticalCenter
            }
            SheetSlider {
                id: sizeSlider
                c: tab.c
                x: small.width + 6
                width: parent.width - x - large.width - 8 - 34 - 6
                anchors.verticalCenter: parent.verticalCenter
                from: 15
                to: 60
                stepSize: 1
                snapMode: SheetSlider.SnapAlways
                value: tab.t.fontSlider
                onMoved: tab.model.setFontSize(value)
            }
            Text {
                textFormat: Text.PlainText
                id: large
                x: sizeSlider.x + sizeSlider.width + 6
                text: "A"
                font.family: AppTheme.serifFamily
                font.pixelSize: 20
                color: tab.c.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                x: large.x + large.width + 8
                width: 34
                horizontalAlignment: Text.AlignHCenter
                text: tab.t.fontSizeText
                font.family: AppTheme.monoFamily
                font.weight: Font.DemiBold
                font.pixelSize: 11
                color: AppColors.readableOn(tab.c.accent, tab.c.surface)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Item { width: 1; height: 16 }
    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("settingsReaderSectionFont").toUpperCase()
        Flow {
            width: parent.width
            spacing: 7
            Repeater {
                model: tab.t.chips
                delegate: FontChip {
                    required property var modelData
                    c: tab.c
                    eink: tab.model.eink
                    label: modelData.label
                    family: modelData.family
                    weight: modelData.weight || Font.Normal
                    selected: modelData.selected
                    onTapped: {
                        if (modelData.kind === "builtIn")
                            tab.model.set("fontFamily", modelData.key)
                        else if (modelData.kind === "web")
                            tab.model.webFontPickerRequested()
                        else
                            tab.model.localFontPickerRequested()
                    }
                }
            }
            FontChip {
                c: tab.c
                eink: tab.model.eink
                icon: "add"
                label: AppLocalizations.of.tr("readerFontBrowseMore")
                weight: Font.DemiBold
                onTapped: tab.model.webFontPickerRequested()
            }
            FontChip {
                c: tab.c
                eink: tab.model.eink
                icon: "folder"
                label: AppLocalizations.of.tr("readerLocalFontTitle")
                weight: Font.DemiBold
                onTapped: tab.model.localFontPickerRequested()
            }
        }
    }
    Item { width: 1; height: 16 }
    SettingRow {
        c: tab.c
        label: AppLocalizations.of.tr("settingsReaderSectionAlign").toUpperCase()
        PillRow {
            c: tab.c
            eink: tab.model.eink
            current: tab.p.textAlign
            options: [
                tab.model.rightToLeft ? { value: "left", label: AppLocalizations.of.tr("readerAlignRight"), icon: "format_align_right" }
                                      : { value: "left", label: AppLocalizations.of.tr("settingsReaderAlignLeft"), icon: "format_align_left" },
                { value: "justify", label: AppLocalizations.of.tr("settingsReaderAlignJustify"), icon: "format_align_justify" }
            ]
            onPicked: (value) => tab.model.set("textAlign", value)
        }
    }
    Item { width: 1; height: 12 }
    Repeater {
        model: [
            { field: "paragraphSpacing", label: AppLocalizations.of.tr("settingsReaderSectionSpacing").toUpperCase(),
              presets: [["tight", AppLocalizations.of.tr("readerLineHeightTight")], ["normal", AppLocalizations.of.tr("settingsReaderNormal")],
                        ["loose", AppLocalizations.of.tr("settingsReaderSpacingLoose")]] },
            { field: "lineHeight", label: AppLocalizations.of.tr("readerSectionLineHeight"),
              presets: [["compact", AppLocalizations.of.tr("readerLineHeightTight")], ["normal", AppLocalizations.of.tr("settingsReaderNormal")],
                        ["relaxed", AppLocalizations.of.tr("readerLineHeightAiry")]] },
            { field: "margin", label: AppLocalizations.of.tr("settingsReaderSectionMargin").toUpperCase(),
              presets: [["narrow", AppLocalizations.of.tr("settingsReaderMarginNarrow")], ["normal", AppLocalizations.of.tr("settingsReaderNormal")],
                        ["wide", AppLocalizations.of.tr("settingsReaderMarginWide")]] }
        ]
        delegate: Column {
            id: spacingRow
            required property var modelData
            readonly property var row: tab.t[modelData.field]
            width: tab.width
            spacing: 12
            SettingRow {
                c: tab.c
                label: spacingRow.modelData.label
                Row {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: spacingRow.modelData.presets
                        delegate: PillOption {
                            required property var modelData
                            c: tab.c
                            eink: tab.model.eink
                            width: (parent.width - 18) / 4
                            label: modelData[1]
                            selected: spacingRow.row.stored === modelData[0]
                            onTapped: tab.model.set(spacingRow.modelData.field, modelData[0])
                        }
                    }
                    PillOption {
                        c: tab.c
                        eink: tab.model.eink
                        width: (parent.width - 18) / 4
                        label: AppLocalizations.of.tr("readerSpacingCustom")
                        selected: spacingRow.row.custom
                        onTapped: tab.model.tapCustomSpacing(spacingRow.modelData.field)
                    }
                }
            }
            Loader {
                active: spacingRow.row.custom
                visible: active
                width: tab.width
                sourceComponent: SpacingSliderRow {
                    c: tab.c
                    rules: tab.model.spacingSlider(spacingRow.modelData.field)
                    format: spacingRow.modelData.field === "lineHeight"
                            ? function(v) { return v.toFixed(2) }
                            : function(v) { return AppLocalizations.of.tr("readerSpacingPx", Math.round(v)) }
                }
            }
            Item { width: 1; height: 0.01 }
        }
    }
    Repeater {
        model: [
            { field: "italicQuotes", label: AppLocalizations.of.tr("readerSectionItalicQuotes") },
            { field: "dropCap", label: AppLocalizations.of.tr("readerSectionDropCap") },
            { field: "paragraphIndent", label: AppLocalizations.of.tr("readerSectionParagraphIndent") }
        ]
        delegate: Column {
            required property var modelData
            required property int index
            width: tab.width
            SettingRow {
                c: tab.c
                label: modelData.label
                PillRow {
                    c: tab.c
                    eink: tab.model.eink
                    current: tab.p[modelData.field]
                    options: tab.onOff()
                    onPicked: (value) => tab.model.set(modelData.field, value)
                }
            }
            Item { width: 1; height: index < 2 ? 12 : 0 }
        }
    }
}
