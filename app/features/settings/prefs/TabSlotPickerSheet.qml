import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Settings.Prefs

// The sheet the shell opens on a long press of the second or third tab: pick the tab for that slot.
AdaptiveSheet {
    id: sheet
    property int slot: 1
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface

    function openFor(slotNumber) {
        sheet.slot = slotNumber
        tabBar.dismissHint()
        sheet.open()
    }

    TabBarSettings { id: tabBar }

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            topPadding: 20
            bottomPadding: 12
            Text {
                textFormat: Text.PlainText
                leftPadding: 20
                bottomPadding: 8
                text: AppLocalizations.of.tr(sheet.slot === 1 ? "settingsTabBarSecondSlot" : "settingsTabBarThirdSlot")
                font: AppTheme.font(AppTheme.serifFamily, 18, 500)
                color: AppColors.text
            }
            TabSlotOptions {
                settings: tabBar
                slot: sheet.slot
                onPicked: (id) => {
                    tabBar.pickTab(sheet.slot, id)
                    sheet.close()
                }
            }
        }
    }
}
