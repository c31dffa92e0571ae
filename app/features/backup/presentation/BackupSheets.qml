pragma Singleton
import QtQuick
import Velmora.Components

// Opening the restore and selection sheets (centred dialogs on this platform; a tap outside dismisses them).
QtObject {
    readonly property Component restoreContent: Qt.createComponent("BackupRestoreSheet.qml")
    readonly property Component selectionContent: Qt.createComponent("BackupSelectionSheet.qml")
    function showRestoreSheet(context) {
        return Sheets.showAdaptiveSheet(context, restoreContent, { isScrollControlled: true })
    }
    // The sheet starts the export itself when confirmed; dismissed, nothing happens.
    function showSelectionSheet(context) {
        return Sheets.showAdaptiveSheet(context, selectionContent, { isScrollControlled: true, isDismissible: true })
    }
}
