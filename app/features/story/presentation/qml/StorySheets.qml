pragma Singleton
import QtQuick
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Reader.Sheets
import Velmora.Story

// Where the story sheet opens (over the reader, or over a novel's or book's page: see StorySoFarDoor). The
// sheet's people-and-places and ask panes come from the areas that build them: `peoplePane` and `askPane` are
// made with { familyKey, colors, accent, quote, openName, jump, search, ask } (null: the tab shows nothing).
QtObject {
    id: sheets
    // The arguments of the sheet being made; the sheet copies them once when it is complete.
    property var pending: ({})
    property Component peoplePane: null
    property Component askPane: null
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}
    property Component sheet: null

    // options: colors (a sheet colour map, or a function giving one; the reader's, followed live, when absent), tab ("recap", "ask", "people"), quote,
    // openName, jump(chapterIdx), search(text). The sheet closes itself before it calls jump or search.
    // The panes of the areas linked into this program (the application has both; a program without them shows
    // the tabs empty).
    function ensurePanes() {
        if (!askPane) {
            const ask = Qt.createComponent("qrc:/qt/qml/Velmora/Story/Ask/StoryAskPane.qml", Component.PreferSynchronous, sheets)
            if (ask.status === Component.Ready)
                askPane = ask
        }
        if (!peoplePane) {
            const people = Qt.createComponent("qrc:/qt/qml/Velmora/Story/Codex/StoryPeoplePane.qml", Component.PreferSynchronous, sheets)
            if (people.status === Component.Ready)
                peoplePane = people
        }
    }

    function showStorySoFarSheet(context, familyKey, options) {
        ensurePanes()
        const o = options || {}
        const colors = o.colors || (() => sheets.palette.colors)
        pending = {
            familyKey: familyKey, colors: colors,
            tab: o.openName ? "people" : (o.tab || "recap"), quote: o.quote || "", openName: o.openName || "",
            jump: o.jump || null, search: o.search || null
        }
        if (!sheet) {
            sheet = Qt.createComponent(Qt.resolvedUrl("StorySoFarSheet.qml"), Component.PreferSynchronous, sheets)
            if (sheet.status === Component.Error)
                console.warn(sheet.errorString())
        }
        return Sheets.followFill(Sheets.showStripAwareSheet(context, sheet, {
            backgroundColor: Sheets.colorsOf(colors).bg, panelColor: Sheets.colorsOf(colors).bg,
            isScrollControlled: true, fill: true
        }), () => Sheets.colorsOf(colors).bg)
    }

    // The AI settings asked for where no AI is ready (the story sheet, the last-time card): pushed above the
    // sheet `context` is in, which comes back with what was typed in it when they are closed.
    function openAiSettings(context) {
        Sheets.pushAbove(context, "/settings/ai")
    }
}
