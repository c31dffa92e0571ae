import QtQuick
import QtQuick.Controls
import Velmora.Library
import Velmora.Books

// The category sheets and the arrange popup of the Books shelf, made on demand by the controller (owned by the
// view's engine) and let go when they close.
Item {
    id: sheets
    property BooksTabController controller: null

    // One book's categories.
    function openCategories(key) {
        categorySheet.sheet = controller.openCategorySheet(key, null)
        if (categorySheet.sheet)
            categorySheet.open()
    }
    // The selected books: added to or moved into categories.
    function openSelectionCategories() {
        categorySheet.sheet = controller.selection.openCategorySheet(null)
        if (categorySheet.sheet)
            categorySheet.open()
    }
    // Another shelf's selected books (the library's mixed shelf): `selectionSaved` once the sheet has
    // written them; dismissing it says nothing.
    signal selectionSaved()
    function openCategoriesFor(keys) {
        categorySheet.sheet = controller.openBooksCategorySheet(keys, null)
        if (!categorySheet.sheet)
            return
        categorySheet.sheet.saved.connect(sheets.selectionSaved)
        categorySheet.open()
    }
    function openManager() {
        manageSheet.manager = controller.openCategoryManager(null)
        if (manageSheet.manager)
            manageSheet.open()
    }
    // The arrange popup with the book picked up.
    // From the arrange chip it grows out of the chip and takes the shelf's width for its columns.
    function openArrange(key) { openArrangeFrom(key, null, 0) }
    // The arrange popup closed, or could not open.
    signal arrangeClosed()
    function openArrangeFrom(key, originItem, shelfWidth) {
        arrangePopup.model = controller.openArrange(key || "", null)
        if (!arrangePopup.model) {
            sheets.arrangeClosed()
            return
        }
        const at = originItem ? originItem.mapToItem(null, 0, 0) : null
        arrangePopup.origin = at ? Qt.rect(at.x, at.y, originItem.width, originItem.height) : null
        arrangePopup.shelfWidth = shelfWidth || 0
        arrangePopup.open()
    }

    CategorySheetView {
        id: categorySheet
        objectName: "booksCategorySheet"
        parent: Overlay.overlay
        onClosed: sheet = null
        onCreateRequested: sheets.openManager()
    }
    CategoryManageSheet {
        id: manageSheet
        objectName: "booksManageSheet"
        parent: Overlay.overlay
        onClosed: manager = null
    }
    ShelfArrangePopup {
        id: arrangePopup
        objectName: "booksArrangePopup"
        parent: Overlay.overlay
        onClosed: {
            model = null
            sheets.arrangeClosed()
        }
    }
}
