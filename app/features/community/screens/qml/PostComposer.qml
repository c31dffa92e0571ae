pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components

// Opens the composer of a new post in a channel, its body prefilled (the channel screen's "New post" passes
// nothing, the rule-pack sharing its link). The popup's `finished(post)` carries the created post, or null when
// the sheet was closed without posting.
QtObject {
    id: composer
    // Read by the sheet as it is made; the sheet is modal, so one composer shows at a time.
    property string pendingChannelId: ""
    property string pendingBody: ""
    // Made on first use (the sheet names this singleton, so it cannot name the sheet).
    property Component sheet: null
    function showPostComposerSheet(context, channelId, initialBody) {
        pendingChannelId = channelId || ""
        pendingBody = initialBody || ""
        if (!sheet) {
            sheet = Qt.createComponent(Qt.resolvedUrl("PostComposerSheet.qml"), Component.PreferSynchronous, composer)
            if (sheet.status === Component.Error)
                console.warn(sheet.errorString())
        }
        const popup = Sheets.showAdaptiveSheet(context, sheet, { isScrollControlled: true, backgroundColor: AppColors.background })
        // The page colour follows a change of theme while the sheet is open, as its text does.
        popup.backgroundColor = Qt.binding(() => AppColors.background)
        return popup
    }
}
