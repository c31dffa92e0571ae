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
        // A phone's sheet starts at 86 % of the height (dragged between half and 95 %): here the dialog is that
        // high and nothing drags.
        return Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true, backgroundColor: AppColors.background,
            dragSizes: { initial: 0.86, min: 0.5, max: 0.95 }
        })
    }
}
