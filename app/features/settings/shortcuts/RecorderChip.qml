import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// "Press new keys…" in place of the chord being captured.
Rectangle {
    height: 28
    width: label.implicitWidth + 20
    radius: 7
    color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08)
    border.color: AppColors.accent
    border.width: 1
    Label {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: AppLocalizations.of.tr("settingsShortcutsRecording")
        color: AppColors.accentInk
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }
}
