import QtQuick
import Velmora.Theme
import VelmoraComponentsImpl
import Velmora.BookSearch
import Velmora.Story

// The novel page's and book page's "Story so far": the story sheet in the application's colours. A chapter
// picked on its timeline opens the reader there; a search opens the in-book search from the page.
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)
    function open() {
        const context = door.parent || door
        const key = door.novelKey
        const count = door.chapterCount
        const colors = () => ({
            bg: AppColors.background, surface: AppColors.surface, text: AppColors.text,
            textSecondary: AppColors.textSecondary, textTertiary: AppColors.textMuted, divider: AppColors.hairline,
            border: AppColors.border, accent: AppColors.accent, handle: AppColors.border
        })
        const popup = StorySheets.showStorySoFarSheet(context, key, {
            colors: colors,
            jump: idx => Navigation.push(StoryRules.readerLocation(key, idx)),
            search: text => {
                const searching = BookSearchSheets.showBookSearch(context, key, count, { initialQuery: text })
                searching.finished.connect(hit => BookSearchRoutes.openReaderAt(key, hit === undefined ? null : hit))
            }
        })
        popup.finished.connect(() => door.destroy())
    }
}
