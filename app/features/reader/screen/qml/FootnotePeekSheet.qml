import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// The note a footnote link leads to, read in place: its text (selectable, scrolling when long) or the word that
// it could not be found, and "Go to note", which closes the sheet and jumps there.
Item {
    id: sheet
    objectName: "footnotePeek"
    property ReaderScreenController controller
    property string note
    property int section: 0
    property int offset: 0
    // The reader's sheet colours, as every sheet over the page.
    readonly property var colors: controller ? controller.sheetColors : ({})
    width: parent ? parent.width : 400
    // At most 60 % of the window: the note scrolls inside what the title and the button leave.
    readonly property real maxHeight: (Window.height > 0 ? Window.height : 800) * 0.6
    implicitHeight: column.implicitHeight + 36

    Column {
        id: column
        x: 20
        y: 16
        width: parent.width - 40
        spacing: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; color: sheet.colors.handle; topMargin: 8; bottomMargin: 4 }
        Text {
            textFormat: Text.PlainText
            objectName: "footnoteTitle"
            text: AppLocalizations.of.tr("readerFootnoteTitle")
            color: sheet.colors.textTertiary
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Flickable {
            width: parent.width
            height: Math.max(0, Math.min(noteText.implicitHeight, sheet.maxHeight - 150))
            contentHeight: noteText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            TextEdit {
                id: noteText
                objectName: "footnoteText"
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: sheet.note.length > 0 ? sheet.note : AppLocalizations.of.tr("readerFootnoteMissing")
                color: sheet.note.length > 0 ? sheet.colors.text : sheet.colors.textTertiary
                selectionColor: Qt.rgba(sheet.colors.accent.r, sheet.colors.accent.g, sheet.colors.accent.b, 0.35)
                font.pixelSize: 16
            }
        }
        Item {
            width: parent.width
            height: goTo.height
            Button {
                id: goTo
                objectName: "footnoteGoTo"
                anchors.right: parent.right
                flat: true
                font.capitalization: Font.MixedCase
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("readerFootnoteGoTo")
                    color: sheet.colors.accent
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                onClicked: {
                    const controller = sheet.controller
                    const section = sheet.section
                    const offset = sheet.offset
                    Sheets.close(sheet)
                    controller.navigation.jumpInBook(section, offset)
                }
            }
        }
    }
}
