pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Downloads

// Opening the download, automatic-download and EPUB export sheets (centred dialogs on this platform). The
// sheet's content takes its arguments from here when it is made.
QtObject {
    id: sheets
    // By file, beside this one: this toolkit's createComponent takes no module and type name. Each is a child
    // of this singleton: a component only the script engine owns is collected under the property holding it.
    readonly property Component downloadContent: Qt.createComponent("DownloadSheetContent.qml", Component.PreferSynchronous, sheets)
    readonly property Component autoContent: Qt.createComponent("AutoDownloadSheetContent.qml", Component.PreferSynchronous, sheets)
    readonly property Component epubContent: Qt.createComponent("EpubExportSheetContent.qml", Component.PreferSynchronous, sheets)
    function open(context, component, args) {
        DownloadSheetRules.setPendingArgs(args)
        return Sheets.showAdaptiveSheet(context, component, { isScrollControlled: true })
    }
    function showDownloadSheet(context, chapterCount, novelKey, title, fromChapter) {
        return open(context, downloadContent, { chapterCount: chapterCount, novelKey: novelKey, title: title,
                                                fromChapter: fromChapter || 0 })
    }
    function openAutoDownloadSheet(context, novelKey) {
        return open(context, autoContent, { novelKey: novelKey })
    }
    // novel: { novelKey, title, downloadedCount, chapterCount, firstDownloaded, lastDownloaded }
    function openEpubExportSheet(context, novel) {
        EpubExport.reset()
        return open(context, epubContent, novel)
    }
    // For views that know only the novel: the downloaded range is read first, then the sheet opens over the
    // view that asked last.
    property Item epubContext: null
    function openEpubExportSheetFor(context, novelKey, title, chapterCount) {
        sheets.epubContext = context
        EpubExport.prepareSheet({ novelKey: novelKey, title: title, chapterCount: chapterCount })
    }
    readonly property Connections epubReady: Connections {
        target: EpubExport
        function onSheetReady(args) {
            const context = sheets.epubContext
            sheets.epubContext = null
            if (context)
                sheets.openEpubExportSheet(context, args)
        }
    }
}
