import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Stats

// Reading and listening hours of the last twelve months.
Column {
    id: card
    property var info: ({})
    spacing: 8
    StatsSectionLabel {
        width: parent.width
        text: AppLocalizations.of.tr("settingsStatsHoursByMonth")
        Row {
            visible: !!card.info.listening
            spacing: 6
            Rectangle { width: 8; height: 8; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsReadLabel"); font: AppTheme.font(AppTheme.sansFamily, 10, 400); color: AppColors.textSecondary }
            Rectangle { width: 8; height: 8; color: "#6E8FB3"; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStatsListenLabel"); font: AppTheme.font(AppTheme.sansFamily, 10, 400); color: AppColors.textSecondary }
        }
    }
    StatsCard {
        width: parent.width
        height: 110 + 44
        Column {
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            StatsMonthColumns {
                id: columns
                width: parent.width
                height: 110
                read: card.info.read || []
                listen: card.info.listen || []
                accent: AppColors.accent
                listening: "#6E8FB3"
                hairline: AppColors.hairline
                // The painted columns, one screen-reader element each: the month with its read and listened time.
                Row {
                    anchors.fill: parent
                    spacing: 6
                    Repeater {
                        model: card.info.spoken || []
                        delegate: Item {
                            required property string modelData
                            required property int index
                            objectName: "monthColumn_" + index
                            width: (columns.width - 66) / 12
                            height: columns.height
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData
                        }
                    }
                }
            }
            Row {
                spacing: 6
                Accessible.ignored: true
                Repeater {
                    model: card.info.names || []
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property string modelData
                        width: (columns.width - 66) / 12
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font: AppTheme.font(AppTheme.monoFamily, 10, 400)
                        color: AppColors.textMuted
                    }
                }
            }
        }
    }
}
