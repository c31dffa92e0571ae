pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Theme

// Where the feedback form opens. options: title, type (a wire name or camel case), contextSummary, context,
// prefill. The popup's `finished` carries true after a sent report, false for the close button, null otherwise.
QtObject {
    id: sheets
    property var pending: ({})
    property Component sheet: null
    function showFeedbackSheet(context, options) {
        pending = options || {}
        if (!sheet) {
            sheet = Qt.createComponent(Qt.resolvedUrl("FeedbackSheet.qml"), Component.PreferSynchronous, sheets)
            if (sheet.status === Component.Error)
                console.warn(sheet.errorString())
        }
        // On the page background of the application's theme, wherever it opens (over the reader too). On the
        // desktop it is the centred sheet dialog like every other sheet: no handle, nothing dragged, as high as
        // the phone's sheet opens (88 % of the window), the form filling it.
        const popup = Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true, backgroundColor: AppColors.background,
            dragSizes: { initial: 0.88, min: 0.5, max: 0.95 }
        })
        // The page colour follows a change of theme while the sheet is open, as its text does.
        popup.backgroundColor = Qt.binding(() => AppColors.background)
        return popup
    }
}
