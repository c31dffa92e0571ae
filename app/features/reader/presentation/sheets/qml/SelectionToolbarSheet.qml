import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// The sheet the selection menu's customise entry opens: a handle (not in a strip panel), the title, the hint
// and the toolbar editor, scrolling when taller than 85 % of the window. Its colours are the reader sheet's,
// taken once when it opens. `SelectionToolbarSheets.show(context)` opens it.
Item {
    id: root
    objectName: "selectionToolbarSheet"
    // Fixed for the life of the sheet.
    property var colors: null
    readonly property var c: colors || palette.colors
    ReaderSettingsSheetModel { id: palette }
    Component.onCompleted: if (!colors) colors = palette.colors

    width: parent ? parent.width : 420
    readonly property real maxHeight: Sheets.contentRoom(root, Window.window, 0.85)
    implicitHeight: Math.min(maxHeight, content.implicitHeight)

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: content
            x: 20
            width: root.width - 40
            topPadding: 10
            bottomPadding: 24
            spacing: 10
            SheetHandleBox {
                shown: !Sheets.inStripPanel(root)
                anchors.horizontalCenter: parent.horizontalCenter
                handleWidth: 36
                color: root.c.border
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("readerSelectionToolbarTitle")
                wrapMode: Text.Wrap
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                color: root.c.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("readerSelectionToolbarDragHint")
                wrapMode: Text.Wrap
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: root.c.textSecondary
            }
            Item { width: 1; height: 4 }
            SelectionToolbarEditor {
                width: parent.width
                sheetColors: root.c
            }
        }
    }
}
