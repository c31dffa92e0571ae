import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl

// Words saved (opens the vocabulary) and highlights of the window.
Row {
    id: mini
    property string savedWords: "0"
    property string highlights: "0"
    spacing: 12
    Repeater {
        model: [
            { icon: "translate", value: mini.savedWords, label: AppLocalizations.of.tr("settingsStatsWordsSavedLabel"), route: "/settings/vocabulary" },
            { icon: "format_quote", value: mini.highlights, label: AppLocalizations.of.tr("settingsStatsHighlightsLabel"), route: "" }
        ]
        delegate: StatsCard {
            required property var modelData
            objectName: modelData.route !== "" ? "miniStatWords" : "miniStatHighlights"
            width: (mini.width - mini.spacing) / 2
            height: 56
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 10
                spacing: 10
                AppIcon { name: modelData.icon; size: 20; color: AppColors.textSecondary }
                Column {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: modelData.value; font: AppTheme.font(AppTheme.monoFamily, 15, 500); color: AppColors.text }
                    Text { textFormat: Text.PlainText; width: parent.width; text: modelData.label; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textSecondary }
                }
                AppIcon { visible: modelData.route !== ""; name: "chevron_right"; size: 18; color: AppColors.textMuted }
            }
            MouseArea {
                anchors.fill: parent
                enabled: modelData.route !== ""
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                // Over the page it was opened from, whichever tab that is: going back returns to the statistics.
                onClicked: Navigation.pushOnRoot(modelData.route)
            }
        }
    }
}
