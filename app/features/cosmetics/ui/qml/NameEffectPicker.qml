pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Theme

// Opens the name-effect picker as an adaptive sheet (a centred dialog on the desktop).
QtObject {
    id: picker
    property Component sheet: null
    function open(context) {
        if (!sheet) {
            sheet = Qt.createComponent(Qt.resolvedUrl("NameEffectPickerSheet.qml"), Component.PreferSynchronous, picker)
            if (sheet.status === Component.Error)
                console.warn(sheet.errorString())
        }
        // The picker's own height: no drag sizes.
        return Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true, backgroundColor: AppColors.background
        })
    }
}
