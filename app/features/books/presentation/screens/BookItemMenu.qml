import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Books

// A book's actions at the pointer, on the Books tab and on the library's mixed shelf. The menu opens the book's
// bookmarks and notebook itself; the rest belongs to the shelf that shows it (its sheets, its selection, its
// order), asked through the signals.
Menu {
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
    // `book` is the map of the book's card with its imported title, status and status label.
    function openFor(bookMap) {
        book = bookMap
        popup()
    }
    background: Rectangle { implicitWidth: 250; radius: 12; color: AppColors.surfaceRaised; border.width: 0.5; border.color: AppColors.hairline }
    BookMenuEntry { glyph: "bookmark_border"; text: AppLocalizations.of.tr("readerBookmarksTab"); onTriggered: itemMenu.controller.openBookmarks(itemMenu.book.key) }
    BookMenuEntry { glyph: "edit_note"; text: AppLocalizations.of.tr("notebookTitle"); onTriggered: itemMenu.controller.openNotebook(itemMenu.book.key) }
    MenuSeparator {}
    BookMenuEntry {
        objectName: "booksItemMenuStatus"
        glyph: "bookmark"
        text: AppLocalizations.of.tr("libraryStatStatus")
        trailing: itemMenu.book.statusLabel || ""
        onTriggered: itemMenu.statusRequested(itemMenu.book)
    }
    BookMenuEntry { glyph: "checklist"; text: AppLocalizations.of.tr("commonSelect"); onTriggered: itemMenu.selectRequested(itemMenu.book.key) }
    BookMenuEntry {
        objectName: "booksItemMenuMove"
        glyph: "open_with"
        text: AppLocalizations.of.tr("libraryArrangeMove")
        onTriggered: itemMenu.moveRequested(itemMenu.book.key)
    }
    BookMenuEntry {
        objectName: "booksItemMenuEdit"
        glyph: "edit"
        text: AppLocalizations.of.tr("libraryEditNovel")
        // The imported title, not the shown one: the sheet offers it as the title to go back to.
        onTriggered: itemMenu.editRequested(itemMenu.book)
    }
    BookMenuEntry {
        objectName: "booksItemMenuCategory"
        glyph: "folder_open"
        text: AppLocalizations.of.tr("libraryAddToCategory")
        onTriggered: itemMenu.categoriesRequested(itemMenu.book.key)
    }
    MenuSeparator {}
    BookMenuEntry {
        glyph: "delete_outline"
        tint: "#C97B6B"
        text: AppLocalizations.of.tr("libraryRemoveFromLibrary")
        onTriggered: itemMenu.removeRequested(itemMenu.book)
    }
}
