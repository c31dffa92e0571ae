import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings
import Velmora.Settings.Prefs
import Velmora.Cosmetics.Ui

// "/settings/appearance": app theme, accent, pure black, e-ink, visual effects and how names with effects move in
// the community. Each control writes its notifier at once. The launcher icon is not offered on this build.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsSectionAppearance")
    path: "/settings/appearance"

    AppearanceSettings { id: appearance }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + 32 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            topPadding: 8
            // Walked by a screen reader, each row is one stop read as one; the theme row and the accent row keep
            // each of their buttons and swatches a stop of its own.
            Component.onCompleted: {
                ScreenReaderWalk.screenReaderWalkable([themeRow, accentRow], ["Item"])
                ScreenReaderWalk.screenReaderWalkable(column.children)
            }

            // App theme: three buttons.
            Item {
                id: themeRow
                width: parent.width
                height: themeColumn.height + 28
                Column {
                    id: themeColumn
                    x: 20
                    y: 14
                    width: parent.width - 40
                    spacing: 12
                    Row {
                        spacing: 16
                        AppIcon { name: "brightness_6"; size: 18; color: AppColors.textSecondary }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("settingsAppThemeTitle")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 15
                            color: AppColors.text
                        }
                    }
                    Row {
                        id: options
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: [
                                { mode: 1, icon: "light_mode", key: "settingsThemeLight" },
                                { mode: 2, icon: "dark_mode", key: "settingsThemeDark" },
                                { mode: 0, icon: "brightness_auto", key: "readerSpreadAuto" }
                            ]
                            Rectangle {
                                id: option
                                required property var modelData
                                readonly property bool selected: appearance.themeMode === modelData.mode
                                objectName: "themeOption" + modelData.mode
                                width: (options.width - 16) / 3
                                height: 64
                                radius: 12
                                color: selected ? AppColors.accentDim : AppColors.surfaceRaised
                                border.width: selected ? 1 : 0.5
                                border.color: selected ? AppColors.accent : AppColors.hairline
                                Behavior on color { ColorAnimation { duration: 150 } }
                                Behavior on border.color { ColorAnimation { duration: 150 } }
                                Behavior on border.width { NumberAnimation { duration: 150 } }
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: optionLabel.text
                                Accessible.checked: selected
                                Column {
                                    anchors.centerIn: parent
                                    spacing: 4
                                    AppIcon {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        name: option.modelData.icon
                                        size: 20
                                        color: option.selected ? AppColors.accent : AppColors.textSecondary
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        id: optionLabel
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: AppLocalizations.of.tr(option.modelData.key)
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 13
                                        font.weight: option.selected ? Font.DemiBold : Font.Normal
                                        color: option.selected ? AppColors.accentText : AppColors.textMuted
                                    }
                                }
                                TapHandler { onTapped: appearance.setThemeMode(option.modelData.mode) }
                            }
                        }
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            }

            // Accent: the name, then the swatches that store the choice.
            Item {
                id: accentRow
                width: parent.width
                height: accentColumn.height + 28
                Column {
                    id: accentColumn
                    x: 20
                    y: 14
                    width: parent.width - 40
                    spacing: 14
                    Item {
                        width: parent.width
                        height: 20
                        AppIcon { id: palette; name: "palette"; size: 18; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: palette.right
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("settingsAccentTitle")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 15
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "accentLabel"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: appearance.accentLabel
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: AppColors.accentText
                        }
                    }
                    AccentSwatchRow {
                        width: parent.width
                        maxSwatch: 40
                    }
                }
            }

            SettingsToggleTile {
                objectName: "amoledSwitch"
                icon: "dark_mode"
                title: AppLocalizations.of.tr("settingsAmoledTitle")
                subtitle: AppLocalizations.of.tr("settingsAmoledSubtitle")
                value: appearance.amoled
                onToggled: (value) => appearance.setAmoled(value)
            }
            SettingsToggleTile {
                objectName: "einkSwitch"
                topHairline: false
                icon: "contrast"
                title: AppLocalizations.of.tr("settingsEinkTitle")
                subtitle: AppLocalizations.of.tr("settingsEinkSubtitle")
                value: appearance.eink
                onToggled: (value) => appearance.setEink(value)
            }
            SettingsNavTile {
                objectName: "effectsRow"
                icon: "blur_on"
                title: AppLocalizations.of.tr("settingsEffectsTitle")
                subtitle: appearance.effectsLabel
                onTapped: effectsSheet.open()
            }
            SettingsNavTile {
                objectName: "nameEffectsRow"
                visible: appearance.nameEffectsShown
                icon: "auto_awesome"
                title: AppLocalizations.of.tr("settingsNameEffectsModeTitle")
                // Re-read when the language changes, as the other rows' texts are.
                subtitle: { AppLocalizations.of.localeName; return appearance.nameEffectsModeLabel(MyCosmetics.mode) }
                onTapped: nameEffectsSheet.open()
            }
        }
    }

    AdaptiveSheet {
        id: nameEffectsSheet
        objectName: "nameEffectsSheet"
        hasBackgroundColor: true
        backgroundColor: AppColors.background
        sheetContent: Component {
            Column {
                width: parent ? parent.width : 0
                topPadding: 20
                bottomPadding: 12
                Text {
                    textFormat: Text.PlainText
                    leftPadding: 20
                    bottomPadding: 8
                    text: AppLocalizations.of.tr("settingsNameEffectsModeTitle")
                    font: AppTheme.font(AppTheme.serifFamily, 20, 500)
                    color: AppColors.text
                }
                Repeater {
                    model: [
                        { mode: "auto", hint: "nameEffectsModeAutoHint" },
                        { mode: "still", hint: "" },
                        { mode: "off", hint: "" }
                    ]
                    SettingsRadioRow {
                        required property var modelData
                        objectName: "nameEffectsMode_" + modelData.mode
                        label: { AppLocalizations.of.localeName; return appearance.nameEffectsModeLabel(modelData.mode) }
                        description: modelData.hint.length > 0 ? AppLocalizations.of.tr(modelData.hint) : ""
                        checked: MyCosmetics.mode === modelData.mode
                        onChosen: {
                            if (MyCosmetics.mode !== modelData.mode)
                                MyCosmetics.mode = modelData.mode
                            nameEffectsSheet.close()
                        }
                    }
                }
            }
        }
    }

    AdaptiveSheet {
        id: effectsSheet
        objectName: "effectsSheet"
        isScrollControlled: true
        hasBackgroundColor: true
        backgroundColor: AppColors.background
        sheetContent: Component {
            Column {
                width: parent ? parent.width : 0
                topPadding: 20
                bottomPadding: 12
                Text {
                    textFormat: Text.PlainText
                    leftPadding: 20
                    bottomPadding: 8
                    text: AppLocalizations.of.tr("settingsEffectsTitle")
                    font: AppTheme.font(AppTheme.serifFamily, 20, 500)
                    color: AppColors.text
                }
                Repeater {
                    model: [
                        { mode: "auto", key: "settingsEffectsAuto", hint: "settingsEffectsAutoHint" },
                        { mode: "reduced", key: "settingsEffectsReduced", hint: "settingsEffectsReducedHint" },
                        { mode: "full", key: "settingsEffectsFull", hint: "" }
                    ]
                    SettingsRadioRow {
                        required property var modelData
                        label: AppLocalizations.of.tr(modelData.key)
                        description: modelData.hint.length > 0 ? AppLocalizations.of.tr(modelData.hint) : ""
                        checked: appearance.effectsMode === modelData.mode
                        onChosen: {
                            appearance.setEffectsMode(modelData.mode)
                            effectsSheet.close()
                        }
                    }
                }
            }
        }
    }
}
