import QtQuick
import Velmora.Downloads

// What the shelf's item menu opens of this area for one novel: the download sheet and the EPUB export sheet.
QtObject {
    function downloadAll(context, novelKey, title, chapterCount) {
        DownloadSheets.showDownloadSheet(context, chapterCount, novelKey, title, 0)
    }
    function exportEpub(context, novelKey, title, chapterCount) {
        DownloadSheets.openEpubExportSheetFor(context, novelKey, title, chapterCount)
    }
}
