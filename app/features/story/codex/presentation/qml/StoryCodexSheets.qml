pragma Singleton
import QtQuick
import Velmora.Components

// Opening a codex entry's profile sheet over the story sheet.
QtObject {
    id: sheets
    property var pending: ({})

    // args: people (the tab's PeoplePlacesModel), familyKey, entryKey, colors, accent, and the callbacks onJump(index),
    // onSearch(text), onAsk(text), onOpen(entryKey); the sheet closes itself before it calls any of them.
    function showProfileSheet(context, args) {
        sheets.pending = args
        const content = Qt.createComponent("CodexProfileSheetContent.qml", Component.PreferSynchronous, sheets)
        if (content.status === Component.Error)
            console.warn(content.errorString())
        const popup = Sheets.showStripAwareSheet(context, content, { isScrollControlled: true,
                                                                     backgroundColor: args.colors.bg,
                                                                     panelColor: args.colors.bg })
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
