pragma Singleton
import QtQuick
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Reader.Sheets
import Velmora.Ai

// Where the AI and translation sheets open: the AI sheet of a chapter (and what the reader does once it closed
// for a job), the language picker, the translation sheet, the instructions, the on-device languages note and
// the AI settings screen.
QtObject {
    id: sheets
    // The arguments of the sheet being created; each sheet copies them once when it is made.
    property var pending: ({})
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    // Made from their files on first use: naming their types here would make this singleton and the sheets
    // (which read `pending`) need each other before either could load.
    property Component aiSheet: null
    property Component pickerSheet: null
    property Component translationSheet: null
    property Component instructionsSheet: null
    property Component deviceLanguagesSheet: null
    property Component bulkRangeSheet: null
    function sheet(name, existing) {
        if (existing)
            return existing
        const component = Qt.createComponent(Qt.resolvedUrl(name + ".qml"), Component.PreferSynchronous, sheets)
        if (component.status === Component.Error)
            console.warn(component.errorString())
        return component
    }
    // A sheet over the reader takes a new reader theme while it is open, its fill as well as its content.
    // (A sheet beside the side strip opens as a dock panel, which has a panel colour instead.)
    function followReaderTheme(popup) {
        if (popup.panelColor !== undefined)
            popup.panelColor = Qt.binding(() => palette.colors.bg)
        else
            popup.backgroundColor = Qt.binding(() => palette.colors.bg)
        return popup
    }

    // The AI sheet of one chapter; its `finished(result)` is true when a job of the chapter now runs.
    function showAiSheet(context, chapterIdx, chapterTitle, chapterContent, novelKey, openStorySoFar) {
        pending = { chapterIdx: chapterIdx, chapterTitle: chapterTitle || "", chapterContent: chapterContent || "",
                    novelKey: novelKey, openStorySoFar: openStorySoFar || null }
        const surface = palette.colors.bg
        return followReaderTheme(Sheets.showStripAwareSheet(context, (aiSheet = sheet("AiSheet", aiSheet)), {
            backgroundColor: surface, panelColor: surface, isScrollControlled: true
        }))
    }

    // From the reader's AI action, with the reader's own story-so-far opener for the sheet's story tile. When
    // the sheet closed for a job, the reader follows it; a job that fails while the reader still shows that
    // chapter opens the sheet again, which shows the failure.
    function showAiSheetFromReader(host, c, openStorySoFar) {
        const popup = showAiSheet(host, c.chapterIdx, c.chapterTitle, c.content, c.familyKey, openStorySoFar)
        popup.finished.connect(function (result) {
            if (result !== true)
                return
            const watch = jobWatch.createObject(sheets, { novelKey: c.familyKey })
            watch.failed.connect(function () {
                watch.destroy()
                const controller = c.controller
                if (controller && controller.chapterIdx === c.chapterIdx)
                    sheets.showAiSheetFromReader(host, c, openStorySoFar)
            })
            watch.ended.connect(function () { watch.destroy() })
            watch.start()
        })
        return popup
    }
    readonly property Component jobWatch: Component { AiJobWatch {} }

    // The language picker; `finished(code)` carries the chosen code, null when closed without one.
    function showLanguagePicker(context, includeAutoDetect, currentCode) {
        pending = { includeAutoDetect: !!includeAutoDetect, currentCode: currentCode || "" }
        return followReaderTheme(Sheets.showAdaptiveSheet(context, (pickerSheet = sheet("LanguagePickerSheet", pickerSheet)), {
            isScrollControlled: true, dragSizes: { initial: 0.85, min: 0.5, max: 0.95 },
            backgroundColor: palette.colors.bg
        }))
    }

    function showTranslationSheet(context, text) {
        pending = { text: text || "" }
        return followReaderTheme(Sheets.showAdaptiveSheet(context, (translationSheet = sheet("TranslationSheet", translationSheet)), {
            isScrollControlled: true, dragSizes: { initial: 0.6, min: 0.3, max: 0.92 },
            backgroundColor: palette.colors.bg
        }))
    }

    function showInstructionsSheet(context, novelKey) {
        pending = { novelKey: novelKey }
        return followReaderTheme(Sheets.showAdaptiveSheet(context, (instructionsSheet = sheet("AiInstructionsSheet", instructionsSheet)), {
            isScrollControlled: true, backgroundColor: palette.colors.bg
        }))
    }

    // The bulk range sheet; `finished(range)` carries { fromIdx, toIdx } (zero-based, inclusive) or null.
    function showBulkRangeSheet(context, chapterIdx, novelKey) {
        pending = { chapterIdx: chapterIdx, novelKey: novelKey }
        return followReaderTheme(Sheets.showAdaptiveSheet(context, (bulkRangeSheet = sheet("BulkRangeSheet", bulkRangeSheet)), {
            isScrollControlled: true, backgroundColor: palette.colors.bg
        }))
    }

    function showDeviceLanguagesSheet(context) {
        return Sheets.showAdaptiveSheet(context, (deviceLanguagesSheet = sheet("DeviceLanguagesSheet", deviceLanguagesSheet)), {})
    }

    // Opens the AI settings above the rest: the sheet `context` is in closes first, unless `closeSheet` is
    // false; then it steps aside for the settings and comes back, as it was, when they are closed.
    function openAiSettings(context, closeSheet) {
        if (closeSheet !== false) {
            if (context)
                Sheets.close(context)
            Navigation.pushOnRoot("/settings/ai")
            return
        }
        Sheets.pushAbove(context, "/settings/ai")
    }
}
