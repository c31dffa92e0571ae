import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.SourceBrowser

// The progress of one book link the user chose to import. It ends by itself ("ended") as soon as the task
// no longer waits or runs; "Import in background", a click outside or Escape leave it running ("background").
AppDialog {
    id: dialog
    objectName: "browserImportProgress"
    property alias taskId: task.taskId
    property string answer: "background"
    signal answered(string taskId, string answer)

    function follow(id) {
        answer = "background"
        task.taskId = id
        open()
    }
    function endNow() {
        if (!dialog.visible || task.active)
            return
        answer = "ended"
        close()
    }

    BookImportProgress { id: task }
    readonly property bool ended: task.taskId.length > 0 && !task.active
    onEndedChanged: if (ended) Qt.callLater(endNow)
    onOpened: if (ended) Qt.callLater(endNow)
    onClosed: answered(task.taskId, answer)

    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: AppLocalizations.of.tr("discoverImportingEpubTitle")

    contentItem: Column {
        spacing: 16
        Text {
            textFormat: Text.PlainText
            objectName: "importProgressName"
            width: dialog.availableWidth
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: task.name
            font.pixelSize: 15
            color: AppColors.text
        }
        AppProgressBar {
            objectName: "importProgressBar"
            width: dialog.availableWidth
            readonly property bool known: task.progress > 0 && !task.cancelling
            indeterminate: !known
            value: known ? task.progress : 0
        }
    }
    footer: DialogButtonBox {
        Button {
            font.capitalization: Font.MixedCase
            objectName: "importProgressCancel"
            flat: true
            enabled: !task.cancelling
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: task.cancel()
        }
        Button {
            font.capitalization: Font.MixedCase
            objectName: "importProgressBackground"
            text: AppLocalizations.of.tr("discoverImportInBackground")
            onClicked: {
                dialog.answer = "background"
                dialog.close()
            }
        }
    }
}
