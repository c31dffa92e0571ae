import QtQuick
import Velmora.L10n
import Velmora.Books
import Velmora.Desktop

// A book's actions at the pointer, on the Books tab and on the library's mixed shelf: the shared desktop menu,
// opened where the pointer was last pressed. The menu opens the book's bookmarks and notebook itself; the rest
// belongs to the shelf that shows it (its sheets, its selection, its order), asked through the signals.
DesktopMenu {
    id: itemMenu
    // Opens the book's bookmarks and notebook.
    property BooksTabController controller: null
    property var book: ({})
    signal statusRequested(var book)
    signal selectRequested(string key)
    signal moveRequested(string key)
    signal editRequested(var book)
    signal categoriesRequested(string key)
    signal removeRequested(var book)
    // `bookMap` is the map of the book's card with its imported title, status and status label. Each action
    // keeps the book it was opened for, whatever the menu shows next.
    function openFor(bookMap) {
        const b = bookMap
        const tr = key => AppLocalizations.of.tr(key)
        book = b
        entries = [
            { icon: "bookmark_border", label: tr("readerBookmarksTab"), action: () => itemMenu.controller.openBookmarks(b.key) },
            { icon: "edit_note", label: tr("notebookTitle"), action: () => itemMenu.controller.openNotebook(b.key) },
            "divider",
            { icon: "bookmark", label: tr("libraryStatStatus"), trailing: b.statusLabel || "",
              action: () => itemMenu.statusRequested(b) },
            { icon: "checklist", label: tr("commonSelect"), action: () => itemMenu.selectRequested(b.key) },
            { icon: "open_with", label: tr("libraryArrangeMove"), action: () => itemMenu.moveRequested(b.key) },
            // The imported title, not the shown one: the sheet offers it as the title to go back to.
            { icon: "edit", label: tr("libraryEditNovel"), action: () => itemMenu.editRequested(b) },
            { icon: "folder_open", label: tr("libraryAddToCategory"), action: () => itemMenu.categoriesRequested(b.key) },
            "divider",
            { icon: "delete_outline", label: tr("libraryRemoveFromLibrary"), destructive: true,
              action: () => itemMenu.removeRequested(b) }
        ]
        openAt(DesktopMenuAnchors.pointerAnchor())
    }
}
