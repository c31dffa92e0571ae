import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The goal sheet: the kind (none, minutes a day, chapters a week) and its target, each choice stored at once.
AdaptiveSheet {
    id: sheet
    property var model
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            padding: 20
            spacing: 14
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("settingsStatsGoal")
                font: AppTheme.font(AppTheme.serifFamily, 22, 500)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width - 40
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("settingsStatsGoalSheetBody")
                font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                color: AppColors.textSecondary
            }
            Flow {
                width: parent.width - 40
                spacing: 8
                Repeater {
                    model: sheet.model ? sheet.model.goalKinds : []
                    delegate: StatsChip {
                        required property var modelData
                        objectName: "goalKind_" + modelData.kind
                        text: modelData.label
                        selected: sheet.model.goal.kind === modelData.kind
                        onClicked: sheet.model.chooseGoalKind(modelData.kind)
                    }
                }
            }
            Flow {
                width: parent.width - 40
                spacing: 8
                visible: sheet.model && sheet.model.goalTargets.length > 0
                Repeater {
                    model: sheet.model ? sheet.model.goalTargets : []
                    delegate: StatsChip {
                        required property var modelData
                        text: modelData.label
                        selected: sheet.model.goal.target === modelData.value
                        onClicked: sheet.model.chooseGoalTarget(modelData.value)
                    }
                }
            }
        }
    }
}
