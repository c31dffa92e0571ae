import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n

// The strongest genres of the window as proportional bars.
Column {
    id: bars
    property var genres: []
    visible: genres.length > 0
    spacing: 10
    StatsSectionLabel { width: parent.width; text: AppLocalizations.of.tr("settingsStatsGenres") }
    Repeater {
        model: bars.genres
        delegate: Column {
            required property var modelData
            width: bars.width
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.name + (modelData.duration ? ", " + modelData.duration : "")
            RowLayout {
                width: parent.width
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.name; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 13, 400); color: AppColors.text }
                Text { textFormat: Text.PlainText; visible: text !== ""; text: modelData.duration; font: AppTheme.font(AppTheme.monoFamily, 11, 400); color: AppColors.textSecondary }
            }
            Rectangle {
                width: parent.width
                height: 4
                radius: 2
                color: AppColors.surfaceRaised
                Rectangle { width: parent.width * modelData.fraction; height: 4; radius: 2; color: AppColors.accent }
            }
        }
    }
}
