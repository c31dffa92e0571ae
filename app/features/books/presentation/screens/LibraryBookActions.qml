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

    // The shelf's selected books (in selection order) get the Books tab's bulk actions. The shelf ends its
    // selection on `selectionDone`: a status picked, categories saved, the removal confirmed; a dismissed
    // sheet or dialog keeps it.
    signal selectionDone()
    function setSelectionStatus(keys) { statusSheet.openFor(keys, "", true) }
    function assignSelectionCategories(keys) { shelfSheets.openCategoriesFor(keys) }
    function confirmRemoveSelection(keys) {
        removeDialog.keys = keys
        removeDialog.selection = true
        removeDialog.open()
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
            removeDialog.selection = false
            removeDialog.open()
        }
    }
    BookStatusSheet {
        id: statusSheet
        objectName: "libraryBookStatusSheet"
        controller: actions.controller
        handsBackSelection: true
        onSelectionPicked: status => {
            const keys = statusSheet.keys
            actions.selectionDone()
            actions.controller.setStatusWithUndo(keys, status)
        }
    }
    BookCustomizeSheet { id: customizeSheet }
    BookShelfSheets {
        id: shelfSheets
        controller: actions.controller
        onSelectionSaved: actions.selectionDone()
    }
    BookRemoveDialog {
        id: removeDialog
        objectName: "libraryBookRemoveDialog"
        onAccepted: {
            const keys = removeDialog.keys
            if (!removeDialog.selection) {
                actions.controller.removeBook(keys[0])
                return
            }
            actions.selectionDone()
            actions.controller.removeBooks(keys)
        }
    }
}
