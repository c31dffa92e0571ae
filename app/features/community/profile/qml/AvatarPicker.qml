pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Theme

// Opens the avatar picker; `reply.done(emoji)` gets the emoji confirmed with Done, or null when dismissed.
QtObject {
    id: picker
    property string pendingCurrent: ""
    // Made on first use (the sheet names this singleton, so it cannot name the sheet).
    property Component sheet: null
    function open(context, current, reply) {
        pendingCurrent = current || ""
        if (!sheet) {
            sheet = Qt.createComponent(Qt.resolvedUrl("AvatarPickerSheet.qml"), Component.PreferSynchronous, picker)
            if (sheet.status === Component.Error)
                console.warn(sheet.errorString())
        }
        // The centred sheet dialog, as every sheet on the desktop: no handle, nothing dragged, three quarters of
        // the window high as the phone's sheet opens.
        const popup = Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true, constraints: { maxWidth: 440 }, backgroundColor: AppColors.background,
            dragSizes: { initial: 0.75, min: 0.4, max: 0.95 }
        })
        popup.finished.connect(result => { if (reply) reply.done(result === undefined ? null : result) })
        return popup
    }
}
