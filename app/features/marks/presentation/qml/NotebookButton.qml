import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// "Notebook": opens the notebook of an owner, narrowed to a chapter when one is given.
ToolButton {
    id: button
    objectName: "notebookButton"
    property string novelKey
    property int chapterIdx: -1
    property var onOpenMark: null
    signal opening()
    contentItem: RowLayout {
        spacing: 6
        AppIcon { name: "menu_book"; size: 16; color: MarksNav.accentInk(AppColors.accentText, AppColors.dark) }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("notebookTitle")
            color: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
            font: AppTheme.font(AppTheme.sansFamily, 13, 600)
        }
    }
    onClicked: {
        opening()
        MarksNav.openNotebook(novelKey, chapterIdx, onOpenMark)
    }
}
