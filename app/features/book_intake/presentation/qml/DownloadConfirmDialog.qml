import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// Asks before a download that reached the application from outside (a share link, a link in a book): the
// file's name and the site it comes from.
AppDialog {
    id: dialog
    property string fileName
    property string host
    signal answered(bool accepted)
    property bool settled: false

    function ask(name, fromHost) {
        fileName = name
        host = fromHost
        settled = false
        open()
    }

    modal: true
    width: Math.min(420, parent ? parent.width - 48 : 420)
    title: AppLocalizations.of.tr("downloadsConfirmDownloadTitle")
    standardButtons: Dialog.NoButton

    contentItem: Column {
        spacing: 6
        Text {
            textFormat: Text.PlainText
            objectName: "downloadConfirmName"
            width: dialog.availableWidth
            wrapMode: Text.Wrap
            text: dialog.fileName
            font.pixelSize: 15
            font.weight: Font.Medium
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            objectName: "downloadConfirmHost"
            width: dialog.availableWidth
            wrapMode: Text.Wrap
            text: dialog.host
            font.family: AppTheme.monoFamily
            font.pixelSize: 12
            color: AppColors.textSecondary
        }
    }
    footer: DialogButtonBox {
        Button {
            font.capitalization: Font.MixedCase
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("readerActionDownload")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: { if (!settled) { settled = true; answered(true) } }
    onRejected: { if (!settled) { settled = true; answered(false) } }
    onClosed: { if (!settled) { settled = true; answered(false) } }
}
