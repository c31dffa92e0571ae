pragma Singleton
import QtQuick
import Velmora.Components

// Opening a codex entry's profile sheet over the story sheet.
QtObject {
    id: sheets
    property var pending: ({})

    // args: people (the tab's PeoplePlacesModel), familyKey, entryKey, colors (a map, or a function giving one), accent, and the callbacks onJump(index),
    // onSearch(text), onAsk(text), onOpen(entryKey); the sheet closes itself before it calls any of them.
    function showProfileSheet(context, args) {
        sheets.pending = args
        const content = Qt.createComponent("CodexProfileSheetContent.qml", Component.PreferSynchronous, sheets)
        if (content.status === Component.Error)
            console.warn(content.errorString())
        const popup = Sheets.followFill(Sheets.showStripAwareSheet(context, content, {
            isScrollControlled: true, backgroundColor: Sheets.colorsOf(args.colors).bg,
            panelColor: Sheets.colorsOf(args.colors).bg
        }), () => Sheets.colorsOf(args.colors).bg)
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
