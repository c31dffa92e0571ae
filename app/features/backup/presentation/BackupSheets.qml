pragma Singleton
import QtQuick
import Velmora.Components

// Opening the restore and selection sheets (centred dialogs on this platform; a tap outside dismisses them).
QtObject {
    id: sheets
    // Children of this singleton: a component only the script engine owns is collected under the property
    // holding it, and the next restore opened an empty dimmed box.
    readonly property Component restoreContent: Qt.createComponent("BackupRestoreSheet.qml", Component.PreferSynchronous, sheets)
    readonly property Component selectionContent: Qt.createComponent("BackupSelectionSheet.qml", Component.PreferSynchronous, sheets)
    function showRestoreSheet(context) {
        return Sheets.showAdaptiveSheet(context, restoreContent, { isScrollControlled: true })
    }
    // The sheet starts the export itself when confirmed; dismissed, nothing happens.
    function showSelectionSheet(context) {
        return Sheets.showAdaptiveSheet(context, selectionContent, { isScrollControlled: true, isDismissible: true })
    }
}
