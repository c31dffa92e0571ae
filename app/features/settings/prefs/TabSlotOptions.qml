import QtQuick
import Velmora.L10n
import Velmora.Settings.Prefs

// The radio group of one customisable slot: every slottable tab, the one in the other slot tagged "Swaps".
Column {
    id: group
    property TabBarSettings settings
    property int slot: 1
    signal picked(string id)
    width: parent ? parent.width : 0
    Repeater {
        model: group.settings ? group.settings.options : []
        SettingsRadioRow {
            required property var modelData
            objectName: "slot" + group.slot + "_" + modelData.id
            icon: modelData.icon
            label: modelData.label
            description: modelData.description
            tag: group.settings.swaps(group.slot, modelData.id) ? AppLocalizations.of.tr("settingsTabBarSwaps") : ""
            checked: group.settings.tabIn(group.slot) === modelData.id
            onChosen: group.picked(modelData.id)
        }
    }
}
