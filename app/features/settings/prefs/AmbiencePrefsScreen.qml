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

// "/settings/ambience": the two sound beds with their tracks, and what the soundscape does around reading.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("ambienceTitle")
    path: "/settings/ambience"
    readonly property var prefs: ReaderPrefsNotifier.prefs

    AmbienceSettings { id: ambience }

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
    component BedRow: SettingsNavTile {
        id: bedRow
        property string bed
        property bool on
        signal bedSwitched(string bed, bool on)
        // The switch ends where the toggle rows' switches end.
        trailingMargin: 12
        trailing: Component {
            AppSwitch {
                checkable: false
                checked: bedRow.on
                Material.accent: AppColors.accent
                onClicked: bedRow.bedSwitched(bedRow.bed, !bedRow.on)
            }
        }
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
            // Walked by a screen reader, each row is one stop read as one; a sound bed's row keeps its mixer
            // tile and its switch stops of their own, so one stop never stands for both its actions.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children, ["BedRow"])

            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("ambienceAmbientSection") }
            BedRow {
                objectName: "ambientBed"
                bed: "ambient"
                onBedSwitched: (bed, on) => ambience.setBedEnabled(bed, on)
                onTapped: ambience.openMixer(bed)
                on: ambience.ambientOn
                icon: "eco"
                title: AppLocalizations.of.tr("ambienceAmbientSection")
                subtitle: ambience.ambientLabel
            }
            BedRow {
                objectName: "musicBed"
                visible: ambience.musicShown
                bed: "music"
                onBedSwitched: (bed, on) => ambience.setBedEnabled(bed, on)
                onTapped: ambience.openMixer(bed)
                on: ambience.musicOn
                icon: "music_note"
                title: AppLocalizations.of.tr("ambienceMusicSection")
                subtitle: ambience.musicLabel
            }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsTtsSectionPlayback") }
            Flag {
                objectName: "autoStart"
                topHairline: true
                field: "ambienceAutoStart"
                icon: "play_circle"
                title: AppLocalizations.of.tr("ambienceAutoStart")
                subtitle: AppLocalizations.of.tr("ambienceAutoStartSubtitle")
            }
            Flag {
                field: "musicShuffle"
                icon: "shuffle"
                title: AppLocalizations.of.tr("ambienceShuffle")
                subtitle: AppLocalizations.of.tr("ambienceShuffleSubtitle")
            }
            Flag {
                field: "ambienceDuckUnderTts"
                icon: "volume_down"
                title: AppLocalizations.of.tr("ambienceDuckUnderTts")
                subtitle: AppLocalizations.of.tr("ambienceDuckUnderTtsSubtitle")
            }
            SettingsNavTile {
                icon: "info_outline"
                title: AppLocalizations.of.tr("ambienceLicenseSection")
                subtitle: AppLocalizations.of.tr("ambienceLicenseSubtitle")
                onTapped: ambience.openLicense()
            }
        }
    }
}
