import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme

// One bookmark row: its label (or "Bookmark"), the day it was made, and a menu to rename or delete it.
ItemDelegate {
    id: tile
    property var item: ({})
    signal renameRequested()
    signal deleteRequested()
    width: ListView.view ? ListView.view.width : implicitWidth
    contentItem: RowLayout {
        spacing: 12
        AppIcon { name: "bookmark"; size: 20; color: AppColors.accent }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: (tile.item.label || "") !== "" ? tile.item.label : AppLocalizations.of.tr("readerActionBookmark")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTheme.font(AppTheme.sansFamily, 14)
            }
            Text {
                textFormat: Text.PlainText
                text: tile.item.dateText || ""
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.sansFamily, 12)
            }
        }
        ToolButton {
            objectName: "bookmarkMore"
            contentItem: AppIcon { name: "more_vert"; size: 18; color: AppColors.textSecondary }
            onClicked: menu.open()
            Menu {
                id: menu
                // Under the row's trailing button, its right edge on the button's.
                x: parent.width - width
                y: parent.height
                // Room for the icon and the longest entry ("Rename bookmark" and its translations).
                width: 260
                IconMenuItem {
                    objectName: "renameBookmarkEntry"
                    glyph: "edit"
                    text: AppLocalizations.of.tr("readerRenameBookmark")
                    onTriggered: tile.renameRequested()
                }
                IconMenuItem {
                    objectName: "deleteBookmarkEntry"
                    glyph: "delete"
                    text: AppLocalizations.of.tr("commonDelete")
                    onTriggered: tile.deleteRequested()
                }
            }
        }
    }
}
