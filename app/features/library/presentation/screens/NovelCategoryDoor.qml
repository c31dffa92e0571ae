import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Library

// What the novel page creates from its category door: the novel's category sheet (and the manage sheet its
// "new category" opens) over the window; goes away when the sheet closes. Popups on the window's overlay do not
// inherit the root's control theme, so each sheet names it.
Item {
    id: door
    // What every door of the novel page is handed.
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)

    function open() {
        categorySheet.sheet = CategorySheets.forNovel(door.novelKey, door)
        categorySheet.open()
    }
    // "Create a category" closes the category sheet and then opens the manage sheet; whichever order the two
    // reach the door in, it goes only once neither sheet is left on screen.
    function leaveWhenDone() {
        if (!categorySheet.visible && !manageSheet.visible)
            door.destroy()
    }

    CategorySheetView {
        id: categorySheet
        objectName: "novelCategorySheet"
        parent: Overlay.overlay
        Material.theme: AppTheme.materialTheme
        Material.accent: AppColors.accent
        Material.foreground: AppColors.text
        onClosed: {
            sheet = null
            Qt.callLater(door.leaveWhenDone)
        }
        onCreateRequested: {
            manageSheet.manager = CategorySheets.manager(door)
            manageSheet.open()
        }
        onSaveFailed: message => door.message(AppLocalizations.of.tr("libraryUpdateFailed", message))
    }
    CategoryManageSheet {
        id: manageSheet
        objectName: "novelCategoryManageSheet"
        parent: Overlay.overlay
        Material.theme: AppTheme.materialTheme
        Material.accent: AppColors.accent
        Material.foreground: AppColors.text
        onClosed: {
            manager = null
            Qt.callLater(door.leaveWhenDone)
        }
    }
}
