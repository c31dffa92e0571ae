pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Reader.Sheets

// Opening the in-book search of a novel. The popup's `finished(result)` carries the picked hit
// ({ index, chapterIdx, start }), { download: true } when the reader asked for the chapters not searched, or
// null when the search was closed without either.
QtObject {
    id: sheets
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})
    // The reader's sheet colours, which follow a new reader theme.
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}
    // options: initialQuery, showingTranslation, canDownload (the footer offers to download what was not
    // searched), colors (a map or a function giving one: the reader's sheet colours over the reader; the
    // application's made into sheet colours otherwise)
    // The ten sheet colours made from the application's theme, for the page opened outside the reader.
    function appSheetColors() {
        const ink = AppColors.text
        return { bg: AppColors.background, surface: AppColors.surfaceRaised, text: ink,
                 textSecondary: Qt.rgba(ink.r, ink.g, ink.b, 0.62), textTertiary: Qt.rgba(ink.r, ink.g, ink.b, 0.38),
                 divider: AppColors.hairline, border: AppColors.border, accent: AppColors.accent,
                 danger: "#C97B6B", handle: Qt.rgba(ink.r, ink.g, ink.b, 0.38) }
    }
    function showBookSearch(context, novelKey, chapterCount, options) {
        const o = options || {}
        const colors = o.colors || (() => sheets.appSheetColors())
        sheets.pending = { novelKey: novelKey, chapterCount: chapterCount || 0,
                           initialQuery: o.initialQuery || "", showingTranslation: !!o.showingTranslation,
                           canDownload: !!o.canDownload, colors: colors }
        // By file, beside this one (this toolkit's createComponent takes no module and type name); made for each
        // page, which keeps it while it shows.
        const content = Qt.createComponent("BookSearchSheetContent.qml", Component.PreferSynchronous, sheets)
        const popup = Sheets.followFill(Sheets.showFullPage(context, content, {
            backgroundColor: Sheets.colorsOf(colors).bg
        }), () => Sheets.colorsOf(colors).bg)
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
