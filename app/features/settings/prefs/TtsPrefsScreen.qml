import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Reader.Data
import Velmora.Settings
import Velmora.Settings.Prefs

// "/settings/tts-prefs": the speech engine and voice, the speed, what listening does, where the spoken sentence
// sits, and the way to the text filters. Every control writes at once; there is no save step.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsTtsTitle")
    path: "/settings/tts-prefs"
    readonly property var prefs: ReaderPrefsNotifier.prefs

    SpeechSettings { id: speech }

    component Label: SettingsSectionLabel {
        upperCase: true
        topPadding: 18
        bottomPadding: 6
    }
    component Flag: SettingsToggleTile {
        property string field
        topHairline: false
        value: ReaderPrefsNotifier.prefs[field] === true
        onToggled: (value) => {
            const change = {}
            change[field] = value
            ReaderPrefsNotifier.update(change)
        }
    }
    component EngineChoice: Item {
        id: choice
        property string icon
        property string title
        property string subtitle
        property bool selected
        signal tapped()
        width: parent ? parent.width : 0
        height: 60
        Accessible.role: Accessible.RadioButton
        Accessible.name: title
        Accessible.checked: selected
        Accessible.onPressAction: choice.tapped()
        AppIcon { id: glyph; x: 20; anchors.verticalCenter: parent.verticalCenter; name: choice.icon; size: 20; color: AppColors.textSecondary }
        Column {
            anchors.left: glyph.right
            anchors.leftMargin: 16
            anchors.right: mark.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: choice.title
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: choice.selected ? Font.DemiBold : Font.Normal
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                elide: Text.ElideRight
                text: choice.subtitle
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                color: AppColors.textSecondary
            }
        }
        AppIcon {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            name: choice.selected ? "radio_button_checked" : "radio_button_unchecked"
            size: 20
            color: choice.selected ? AppColors.accent : AppColors.textSecondary
        }
        TapHandler { onTapped: choice.tapped() }
    }
    component Divider: Rectangle { x: 56; width: (parent ? parent.width : 0) - 56; height: 0.5; antialiasing: true; color: AppColors.hairline }
    component Caption: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        leftPadding: 20
        rightPadding: 20
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        color: AppColors.textSecondary
    }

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
            // Walked by a screen reader, each row (gaps aside) is one stop read as one; the engine card (the
            // list's one column) and the two segmented rows keep each of their choices a stop of its own.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children, ["Column", "SettingsSegmentedRow"])

            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTtsSectionEngine") }
            // Until the stored engine choice is read (or when it cannot be), the card would name the wrong one.
            Item {
                objectName: "engineLoading"
                visible: !speech.engineKnown
                width: parent.width
                height: visible ? 72 : 0
                StyledBusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: parent.visible
                    Material.accent: AppColors.accent
                }
            }
            Column {
                objectName: "engineCard"
                visible: speech.engineKnown
                width: parent.width
                Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
                EngineChoice {
                    objectName: "engineDevice"
                    icon: "smartphone"
                    title: AppLocalizations.of.tr("settingsTtsEngineSystemTitle")
                    subtitle: AppLocalizations.of.tr("settingsTtsEngineSystemSubtitle")
                    selected: speech.engine === "device"
                    onTapped: speech.chooseEngine("device")
                }
                Divider {}
                EngineChoice {
                    objectName: "engineOffline"
                    icon: "auto_awesome"
                    title: AppLocalizations.of.tr("settingsTtsEnginePremiumTitle")
                    subtitle: AppLocalizations.of.tr("settingsTtsEnginePremiumSubtitle")
                    selected: speech.engine === "offline"
                    onTapped: speech.chooseEngine("offline")
                }
                Divider {}
                SettingsNavTile {
                    objectName: "voiceTile"
                    topHairline: false
                    icon: "record_voice_over"
                    title: speech.engine === "offline" ? speech.activeVoiceTitle : AppLocalizations.of.tr("ttsSystemVoicesTileTitle")
                    subtitle: speech.engine === "offline" ? speech.activeVoiceSubtitle : speech.systemVoiceLine
                    trailing: Component {
                        Row {
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: speech.engine === "offline" ? AppLocalizations.of.tr("settingsTtsManageVoices")
                                                                  : AppLocalizations.of.tr("ttsSystemVoicesChange")
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 13
                                color: AppColors.accentText
                            }
                            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 18; color: AppColors.textMuted }
                        }
                    }
                    onTapped: Navigation.push(speech.engine === "offline" ? "/tts-voices" : "/tts-system-voices")
                }
            }

            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTtsSectionSpeed") }
            SettingsSegmentedRow {
                objectName: "speedRow"
                labels: speech.speedLabels
                selectedIndex: speech.speedIndex
                onChosen: (index) => speech.chooseSpeed(index)
            }

            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTtsSectionPlayback") }
            SettingsToggleTile {
                visible: speech.qualityShown
                icon: "high_quality"
                title: AppLocalizations.of.tr("ttsSupertonicHighQualityTitle")
                subtitle: AppLocalizations.of.tr("ttsSupertonicHighQualitySubtitle")
                value: speech.highQuality
                onToggled: (value) => speech.chooseHighQuality(value)
            }
            Flag {
                field: "ttsAutoAdvance"
                topHairline: true
                icon: "skip_next"
                title: AppLocalizations.of.tr("settingsTtsAutoAdvanceTitle")
                subtitle: AppLocalizations.of.tr("settingsTtsAutoAdvanceSubtitle")
            }
            Flag {
                field: "ttsOpenPlayerOnStart"
                icon: "open_in_full"
                title: AppLocalizations.of.tr("settingsTtsOpenPlayerTitle")
                subtitle: AppLocalizations.of.tr("settingsTtsOpenPlayerSubtitle")
            }
            Flag {
                field: "ttsTapToJump"
                icon: "touch_app"
                title: AppLocalizations.of.tr("settingsTtsTapToJumpTitleDesktop")
                subtitle: AppLocalizations.of.tr("settingsTtsTapToJumpSubtitleDesktop")
            }
            Flag {
                field: "ttsDimInactiveText"
                icon: "gradient"
                title: AppLocalizations.of.tr("settingsTtsDimInactiveTitle")
                subtitle: AppLocalizations.of.tr("settingsTtsDimInactiveSubtitle")
            }
            Flag {
                field: "ttsWordHighlight"
                icon: "format_color_text"
                title: AppLocalizations.of.tr("settingsTtsWordHighlightTitle")
                subtitle: AppLocalizations.of.tr("settingsTtsWordHighlightSubtitle")
            }
            Flag {
                field: "ttsReadChapterTitle"
                icon: "title"
                title: AppLocalizations.of.tr("settingsTtsReadTitleTitle")
                subtitle: AppLocalizations.of.tr("settingsTtsReadTitleSubtitle")
            }
            Flag {
                objectName: "multiVoice"
                visible: speech.multiVoiceOffered
                field: "ttsMultiVoice"
                icon: "theater_comedy"
                title: AppLocalizations.of.tr("ttsMultiVoiceTitle")
                subtitle: AppLocalizations.of.tr("ttsMultiVoiceSubtitle")
            }
            Flag {
                objectName: "multiVoiceAi"
                visible: speech.multiVoiceOffered && screen.prefs.ttsMultiVoice === true
                field: "ttsMultiVoiceAi"
                icon: "auto_awesome"
                title: AppLocalizations.of.tr("ttsMultiVoiceAiTitle")
                subtitle: AppLocalizations.of.tr("ttsMultiVoiceAiSubtitle")
            }
            Flag {
                objectName: "cinematic"
                visible: speech.multiVoiceOffered && screen.prefs.ttsMultiVoice === true && speech.cinematicOffered
                field: "ttsCinematic"
                icon: "movie_filter"
                title: AppLocalizations.of.tr("ttsCinematicTitle")
                subtitle: AppLocalizations.of.tr("ttsCinematicSubtitle")
            }

            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTtsFollowPositionTitle") }
            SettingsSegmentedRow {
                objectName: "followRow"
                labels: [AppLocalizations.of.tr("settingsTtsFollowPositionCenter"), AppLocalizations.of.tr("readerStatusOverlayTop")]
                // Only a value the row offers is lit: another device may have stored one it does not know.
                selectedIndex: ["center", "top"].indexOf(screen.prefs.ttsFollowAlignment)
                onChosen: (index) => ReaderPrefsNotifier.update({ ttsFollowAlignment: index === 1 ? "top" : "center" })
            }
            Caption { text: AppLocalizations.of.tr("settingsTtsFollowPositionSubtitle") }

            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTtsSectionPronunciation") }
            SettingsNavTile {
                objectName: "filtersRow"
                icon: "filter_alt"
                title: AppLocalizations.of.tr("settingsTtsTextFiltersTitle")
                subtitle: speech.filtersSummary
                onTapped: Navigation.push("/settings/tts-filters")
            }
            Item { width: 1; height: 16 }
            Caption { text: AppLocalizations.of.tr("settingsTtsFooter") }
        }
    }
}
