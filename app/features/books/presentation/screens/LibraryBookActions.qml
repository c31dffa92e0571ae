import QtQuick
import QtQuick.Controls
import Velmora.Books

// A book's actions on the library's mixed shelf: the Books tab's menu and the sheets it opens, run by a books
// controller of their own. Selecting and moving the book are the library shelf's: asked through the signals.
Item {
    id: actions
    anchors.fill: parent
    signal selectRequested(string key)
    signal moveRequested(string key)
    property BooksTabController controller: BooksTabController {}

    // `book` is the book's card map (key, titles, status and its label).
    function openFor(book) {
        if (book && book.key !== undefined)
            menu.openFor(book)
    }

    BookItemMenu {
        id: menu
        objectName: "libraryBookMenu"
        controller: actions.controller
        onStatusRequested: book => statusSheet.openFor([book.key], book.status, false)
        onSelectRequested: key => actions.selectRequested(key)
        onMoveRequested: key => actions.moveRequested(key)
        onEditRequested: book => customizeSheet.openFor(book.key, book.importedTitle)
        onCategoriesRequested: key => shelfSheets.openCategories(key)
        onRemoveRequested: book => {
            removeDialog.keys = [book.key]
            removeDialog.open()
        }
    }
    BookStatusSheet { id: statusSheet; controller: actions.controller }
    BookCustomizeSheet { id: customizeSheet }
    BookShelfSheets { id: shelfSheets; controller: actions.controller }
    BookRemoveDialog {
        id: removeDialog
        objectName: "libraryBookRemoveDialog"
        onAccepted: actions.controller.removeBook(keys[0])
    }
    BooksSnackBar { controller: actions.controller }
}
