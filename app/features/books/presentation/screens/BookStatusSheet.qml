import QtQuick
import Velmora.Books
import Velmora.Library

// The reading-status picker for one book or for the selection. A pick goes to the controller, which stores it and
// offers undo; the status one book already has stores nothing.
ReadingStatusSheet {
    id: sheet
    required property BooksTabController controller
    property var keys: []
    rowNamePrefix: "bookStatus_"

    // One book: its current status is marked. Several: the counts per status.
    property bool forSelection: false
    bulk: forSelection
    function openFor(bookKeys, currentStatus, selection) {
        keys = bookKeys
        current = currentStatus || ""
        forSelection = selection
        count = bookKeys.length
        counts = selection ? controller.statusCounts(bookKeys) : ({})
        open()
    }
    // One book known by its page (it need not be on the shelf as filtered): its shown title names it.
    property string bookTitle: ""
    function openForBook(key, currentStatus, title) {
        bookTitle = title
        openFor([key], currentStatus, false)
    }
    onClosed: bookTitle = ""
    // For the selection of another shelf (the library's mixed one) the pick goes back to that shelf, which
    // ends its selection before the status is stored.
    property bool handsBackSelection: false
    signal selectionPicked(string status)
    onPicked: status => {
        if (forSelection && handsBackSelection)
            selectionPicked(status)
        else if (forSelection)
            controller.selection.setStatus(status)
        else if (bookTitle !== "")
            controller.setBookStatusWithUndo(keys[0], current, bookTitle, status)
        else
            controller.setStatusWithUndo(keys, status)
    }
}
