pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets

// Opening the character note sheet. Its popup's result (finished) is the saved note's key, "" after a delete,
// or null when it was closed any other way (a changed note is then stored all the same).
QtObject {
    id: sheets
    property var pending: ({})
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    // args: familyKey, chapterIdx (-1: none), name, existing (a note map or null), colors (a map, a function giving one, or
    // null: the reader's, followed live),
    // onOpenPeople (function (name) or null: the sheet closes first, then it runs).
    function showCharacterNoteSheet(context, args) {
        const a = Object.assign({ chapterIdx: -1, name: "", existing: null, colors: null, onOpenPeople: null }, args)
        if (!a.colors)
            a.colors = () => sheets.palette.colors
        sheets.pending = a
        const content = Qt.createComponent("CharacterNoteSheetContent.qml", Component.PreferSynchronous, sheets)
        if (content.status === Component.Error)
            console.warn(content.errorString())
        const popup = Sheets.followFill(Sheets.showStripAwareSheet(context, content, {
            isScrollControlled: true, backgroundColor: Sheets.colorsOf(a.colors).bg,
            panelColor: Sheets.colorsOf(a.colors).bg
        }), () => Sheets.colorsOf(a.colors).bg)
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
