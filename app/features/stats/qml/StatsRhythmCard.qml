import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Stats

// When the user reads: the hours of the day with the busiest two, and the facts (peak, busiest day, pace).
Column {
    id: card
    property var info: ({})
    readonly property bool hasPeak: (info.bars || []).length > 0
    visible: (info.facts || []).length > 0
    spacing: 8
    StatsSectionLabel { width: parent.width; text: AppLocalizations.of.tr("settingsStatsRhythm") }
    StatsCard {
        width: parent.width
        height: inner.implicitHeight + 28
        Column {
            id: inner
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8
            StatsHourBars {
                visible: card.hasPeak
                width: parent.width
                height: 48
                heights: card.info.bars || []
                peak: card.info.peak !== undefined ? card.info.peak : -1
                accent: AppColors.accent
                ink: AppColors.text
                Accessible.role: Accessible.Chart
                Accessible.name: card.info.spoken || ""
            }
            Item {
                visible: card.hasPeak
                width: parent.width
                height: 14
                Accessible.ignored: true
                Repeater {
                    model: ["00", "06", "12", "18", "24"]
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property string modelData
                        required property int index
                        x: Math.min(parent.width - width, Math.max(0, parent.width * index / 4 - width / 2))
                        text: modelData
                        font: AppTheme.font(AppTheme.monoFamily, 10, 400)
                        color: AppColors.textMuted
                    }
                }
            }
            Rectangle { visible: card.hasPeak; width: parent.width; height: 1; color: AppColors.hairline }
            Row {
                id: facts
                width: parent.width
                Repeater {
                    model: card.info.facts || []
                    delegate: Column {
                        required property var modelData
                        width: facts.width / Math.max(1, (card.info.facts || []).length)
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.caption + ": " + modelData.value
                        Text { textFormat: Text.PlainText; width: parent.width - 8; text: modelData.value; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 14, 500); color: AppColors.text }
                        Text { textFormat: Text.PlainText; width: parent.width - 8; text: modelData.caption; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textSecondary }
                    }
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: card.hasPeak
        width: parent.width
        wrapMode: Text.WordWrap
        text: card.info.footnote || ""
        font: AppTheme.font(AppTheme.sansFamily, 11, 400)
        color: AppColors.textMuted
    }
}
