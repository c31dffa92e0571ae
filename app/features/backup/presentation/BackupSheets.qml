pragma Singleton
import QtQuick
import Velmora.Components

// Opening the restore sheet (a centred dialog on this platform).
QtObject {
    readonly property Component restoreContent: Qt.createComponent("BackupRestoreSheet.qml")
    function showRestoreSheet(context) {
        return Sheets.showAdaptiveSheet(context, restoreContent, { isScrollControlled: true })
    }
}
