import QtQuick
import Velmora.L10n
import Velmora.Audiobooks

// The playback speed, 0.5× to 3× in steps of 0.05, applied as the slider moves (never stored).
AudiobookPopupSlider {
    id: root
    objectName: "audiobookSpeedPopup"
    property AudiobookPlayerModel player
    width: 268
    colors: player.colors
    title: AppLocalizations.of.tr("settingsTtsSectionSpeed")
    valueLabel: player.speedLabel
    value: player.speed
    from: 0.5
    to: 3.0
    divisions: 50
    onChanged: (v) => player.setSpeed(v)
}
