import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library
import Velmora.Desktop

// Removal of one novel from its menu, or of the selected novels, confirmed first; Cancel or a dismissal
// changes nothing.
Popup {
    id: confirmRemove
    property LibraryShelfController controller: null
    objectName: "libraryRemoveConfirm"
    // One novel from its menu, else the selection.
    property string removeKey
    property string removeTitle
    // The selected novels as they stood when the confirmation opened: what it removes and counts.
    property var removeKeys: []
    anchors.centerIn: parent
    height: confirmColumn.height + 2 * padding
    padding: 22
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    background: Rectangle { radius: 16; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }
    Column {
        id: confirmColumn
        width: confirmRemove.width - 2 * confirmRemove.padding
        spacing: 14
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr(confirmRemove.removeKey.length > 0 ? "libraryRemoveNovelTitle" : "librarySelectionRemoveTitle")
            font.family: AppTheme.serifFamily; font.pixelSize: 20
            color: AppColors.text
        }
        Text {
            objectName: "libraryRemoveConfirmBody"
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: confirmRemove.removeKey.length > 0 ? AppLocalizations.of.tr("libraryRemoveNovelBody", confirmRemove.removeTitle)
                  : confirmRemove.controller ? AppLocalizations.of.tr("librarySelectionRemoveBody", confirmRemove.removeKeys.length) : ""
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AbstractButton {
                width: cancelText.implicitWidth + 28; height: 36
                onClicked: confirmRemove.close()
                contentItem: Text {
                    textFormat: Text.PlainText
                    id: cancelText
                    text: AppLocalizations.of.tr("commonCancel")
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    color: AppColors.text
                }
                background: Item {}
            }
            AbstractButton {
                objectName: "libraryRemoveConfirmButton"
                width: removeText.implicitWidth + 28; height: 36
                onClicked: {
                    confirmRemove.close()
                    if (confirmRemove.removeKey.length > 0)
                        confirmRemove.controller.removeNovel(confirmRemove.removeKey)
                    else
                        confirmRemove.controller.selection.remove(confirmRemove.removeKeys)
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    id: removeText
                    text: AppLocalizations.of.tr("commonRemove")
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    font.weight: Font.Medium
                    color: AppColors.text
                }
                background: Rectangle { radius: 8; color: "#C97B6B" }
            }
        }
    }
}
