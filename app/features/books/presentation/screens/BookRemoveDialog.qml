import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// Removing a book asks first; only "Remove" answers `accepted`. One book, or the selection (then its count).
Popup {
    id: removeDialog
    property var keys: []
    property bool selection: false
    signal accepted()
    function accept() { close(); accepted() }
    function reject() { close() }
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    height: removeColumn.height + 2 * padding
    padding: 22
    modal: true
    background: Rectangle { radius: 16; color: AppColors.surfaceRaised; border.width: 0.5; border.color: AppColors.hairline }
    Column {
        id: removeColumn
        width: removeDialog.width - 2 * removeDialog.padding
        spacing: 14
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: removeDialog.selection ? AppLocalizations.of.tr("librarySelectionRemoveTitle")
                                         : AppLocalizations.of.tr("libraryRemoveBookTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: removeDialog.selection ? AppLocalizations.of.tr("librarySelectionRemoveBody", removeDialog.keys.length)
                                         : AppLocalizations.of.tr("libraryRemoveBookBody")
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); onClicked: removeDialog.reject() }
            AbstractButton {
                objectName: "booksRemoveConfirm"
                width: removeText.implicitWidth + 28
                height: 36
                onClicked: removeDialog.accept()
                contentItem: Text {
                    textFormat: Text.PlainText
                    id: removeText
                    text: AppLocalizations.of.tr("commonRemove")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: 14
                }
                background: Rectangle { radius: 10; color: "#C97B6B" }
            }
        }
    }
}
