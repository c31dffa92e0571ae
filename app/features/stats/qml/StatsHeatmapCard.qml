import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Stats

// Every day of a long window as a shaded cell, the month names, the legend, then the two streaks.
Column {
    id: card
    property var info: ({})
    property string bestStreak
    property string bestStreakCaption
    property string currentStreak
    spacing: 8

    StatsSectionLabel {
        width: parent.width
        text: AppLocalizations.of.tr("settingsStatsEveryDay")
        Text { textFormat: Text.PlainText; text: card.info.caption || ""; font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textSecondary }
    }
    StatsCard {
        objectName: "heatmapCard"
        width: parent.width
        height: grid.gridHeight + names.height + legend.height + 44
        // One element for a screen reader; the grid, the month names and the legend are not announced.
        Accessible.role: Accessible.Chart
        Accessible.name: card.info.spoken || ""
        Column {
            Accessible.ignored: true
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8
            StatsHeatmapGrid {
                id: grid
                objectName: "heatmap"
                width: parent.width
                height: gridHeight
                start: card.info.start || new Date()
                end: card.info.end || new Date()
                seconds: card.info.seconds || ({})
                accent: AppColors.accent
                empty: AppColors.surfaceRaised
            }
            Row {
                id: names
                width: parent.width
                Repeater {
                    model: card.info.months || []
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property string modelData
                        width: names.width / 6
                        text: modelData
                        font: AppTheme.font(AppTheme.monoFamily, 10, 400)
                        color: AppColors.textMuted
                    }
                }
            }
            Row {
                id: legend
                anchors.right: parent.right
                spacing: 4
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsLess"); font: AppTheme.font(AppTheme.sansFamily, 10, 400); color: AppColors.textMuted }
                Repeater {
                    model: [0, 0.28, 0.5, 0.75, 1]
                    delegate: Rectangle {
                        required property real modelData
                        width: 9; height: 9; radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData === 0 ? AppColors.surfaceRaised : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, modelData)
                    }
                }
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsMore"); font: AppTheme.font(AppTheme.sansFamily, 10, 400); color: AppColors.textMuted }
            }
        }
    }
    Row {
        width: parent.width
        spacing: 12
        Repeater {
            model: [[card.bestStreak, card.bestStreakCaption], [card.currentStreak, AppLocalizations.of.tr("settingsStatsCurrentStreak")]]
            delegate: StatsCard {
                required property var modelData
                width: (card.width - 12) / 2
                height: 72
                Column {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    spacing: 2
                    Text { textFormat: Text.PlainText; text: modelData[0]; font: AppTheme.font(AppTheme.serifFamily, 22, 500); color: AppColors.text }
                    Text { textFormat: Text.PlainText; width: parent.width; text: modelData[1]; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textSecondary }
                }
            }
        }
    }
}
