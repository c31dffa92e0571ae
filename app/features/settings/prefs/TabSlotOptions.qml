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
    // Read through the slots' own properties: a row's mark and tag follow every pick, also one made elsewhere
    // (the picker sheet, the shell), while the option list itself stays the same and keeps its rows.
    readonly property string current: settings ? (slot === 1 ? settings.slot1 : settings.slot2) : ""
    readonly property string other: settings ? (slot === 1 ? settings.slot2 : settings.slot1) : ""
    Repeater {
        model: group.settings ? group.settings.options : []
        SettingsRadioRow {
            required property var modelData
            objectName: "slot" + group.slot + "_" + modelData.id
            icon: modelData.icon
            label: modelData.label
            description: modelData.description
            tag: group.other === modelData.id ? AppLocalizations.of.tr("settingsTabBarSwaps") : ""
            checked: group.current === modelData.id
            onChosen: group.picked(modelData.id)
        }
    }
}
