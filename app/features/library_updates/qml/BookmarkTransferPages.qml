pragma Singleton
import QtQuick
import Velmora.L10n
import Velmora.Components

// Opens the copy-bookmarks page over the whole window; a copy ends it with a note of how many were written.
QtObject {
    id: pages
    // A child of this singleton, so it is not collected while the property holds it.
    readonly property Component page: Qt.createComponent("BookmarkTransferScreen.qml", Component.PreferSynchronous, pages)

    function open(context, targetKey, sources) {
        const window = context.Window.window
        const host = window ? window.contentItem : context
        const screen = page.createObject(host, { targetKey: targetKey, sources: sources })
        if (!screen) {
            console.warn("BookmarkTransferScreen: " + page.errorString())
            return null
        }
        screen.finished.connect(count => {
            if (count >= 0)
                AppNotices.showText(AppLocalizations.of.tr("bookmarkTransferDone", count), 3000)
            Qt.callLater(() => { if (screen) screen.destroy() })
        })
        screen.open()
        return screen
    }
}
