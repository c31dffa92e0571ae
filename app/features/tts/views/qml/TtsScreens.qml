pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Tts

// The openers of the listening screens: the player over the reader, the controls and settings sheets, the
// sleep picker, the anchored speed and timer popups, and the chapter sheet. Each view loads by address when
// first asked for (the views themselves call these openers) and takes what it needs from the call that opened it.
QtObject {
    id: screens
    property var pendingController: null
    property var pendingColors: null
    property var pendingOnStop: null
    property var components: ({})
    // The reader's sheet colours, which tell when a new reader theme (one following the system look, say) comes
    // in while a sheet or popup is open.
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    function component(file) {
        if (!components[file]) {
            const made = Qt.createComponent(file, Component.PreferSynchronous, screens)
            if (made.status === Component.Error)
                console.warn(made.errorString())
            components[file] = made
        }
        return components[file]
    }
    function colorsOf(controller) {
        return controller ? controller.colors : null
    }
    // A sheet's background over the reader; none (the application's) elsewhere.
    function sheetBackground(readerColors) {
        return readerColors ? popupColors().surface : undefined
    }
    // Keeps the fill of a sheet opened over the reader in the reader's sheet colours as they change.
    function overReader(popup, readerColors) {
        return readerColors ? Sheets.followFill(popup, () => screens.popupColors().surface) : popup
    }
    function openPlayer(context, controller, coverAddress) {
        // Inside the desktop side strip the player keeps its buttons in the strip. The cover is the one it opens
        // with, kept while speech moves on to other chapters.
        const popup = component("TtsPlayerScreen.qml").createObject(context, {
            controller: controller, strip: ComponentRules.sideStrip(context),
            coverAddress: coverAddress !== undefined ? coverAddress : TtsPlayback.coverUrl
        })
        popup.open()
        return popup
    }
    // The sheets and the speed and sleep popups over the reader are drawn in the sheet colours of its theme:
    // opaque, unlike the reader page's own surface, which lets the text beneath show through.
    function popupColors() {
        const s = screens.palette.colors
        return { surface: s.bg, divider: s.divider, text: s.text, textSecondary: s.textSecondary, accent: s.accent }
    }
    function showAnchored(item, kind, reducedMotion) {
        const popup = component("TtsAnchoredPopup.qml").createObject(item, {
            anchorItem: item, kind: kind, colors: popupColors(), reducedMotion: reducedMotion
        })
        popup.colors = Qt.binding(() => screens.popupColors())
        popup.open()
        return popup
    }
    function showControls(context, controller, onStop) {
        pendingController = controller
        pendingOnStop = onStop
        const c = colorsOf(controller)
        return overReader(Sheets.showAdaptiveSheet(context, component("TtsControlsSheet.qml"), {
            backgroundColor: sheetBackground(c), isScrollControlled: true
        }), c)
    }
    function showSettings(context, controller) {
        pendingController = controller
        const c = colorsOf(controller)
        return overReader(Sheets.showAdaptiveSheet(context, component("TtsSettingsSheet.qml"), {
            backgroundColor: sheetBackground(c), isScrollControlled: true, constraints: { maxWidth: 640 }
        }), c)
    }
    // colors: the page's colour map, or a function giving it (followed while the picker is open).
    function showSleepPicker(context, colors) {
        // Held in a map: a function is no property value.
        pendingColors = { source: colors }
        return overReader(Sheets.showAdaptiveSheet(context, component("TtsSleepPicker.qml"), {
            backgroundColor: sheetBackground(Sheets.colorsOf(colors))
        }), Sheets.colorsOf(colors))
    }
    function showChapterSheet(context, controller) {
        pendingController = controller
        const c = colorsOf(controller)
        return overReader(Sheets.showAdaptiveSheet(context, component("TtsChapterSheet.qml"), {
            backgroundColor: sheetBackground(c), isScrollControlled: true
        }), c)
    }
}
