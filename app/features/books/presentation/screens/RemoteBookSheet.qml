import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookIntake
import Velmora.BookCloud

// A remote book's sheets: its actions (download when it can be had now, import the file here, remove from every
// device), the sheet shown when its other device has not uploaded it yet, and the removal's confirmation. While
// `listening` (the shelf is shown) it answers the book cloud: a tapped book that is not ready yet shows its sheet
// (found among `shelfRows`), and a catalogue the cloud sends the user to opens.
Item {
    id: sheets
    property var row: ({})
    property var actions: []
    property string message: ""
    property var shelfRows: []
    property bool listening: true

    Connections {
        target: BookCloudState
        enabled: sheets.listening
        function onNotReady(bookKey) {
            const found = sheets.shelfRows.find(r => r.remote && r.key === bookKey)
            if (found)
                sheets.showNotReady(found)
        }
        function onNavigate(route) { Navigation.push(route) }
    }

    function showMenu(bookRow) {
        row = bookRow
        message = ""
        actions = BookCloudState.menuActions(bookRow.key)
        sheet.open()
    }
    function showNotReady(bookRow) {
        row = bookRow
        message = AppLocalizations.of.tr("bookRemoteNotReadyBody")
        actions = ["importFile"]
        sheet.open()
    }
    function askRemove(bookRow) {
        row = bookRow
        removeDialogComponent.createObject(sheets)
    }
    function iconOf(action) {
        return action === "download" ? "cloud_download" : action === "importFile" ? "file_open" : "delete_outline"
    }
    function labelOf(action) {
        return action === "download" ? AppLocalizations.of.tr("bookRemoteDownloadNow")
             : action === "importFile" ? AppLocalizations.of.tr("bookSyncImportFile") : AppLocalizations.of.tr("bookSyncRemove")
    }
    function metaLine() {
        const parts = []
        if (row.author) parts.push(row.author)
        if (row.format) parts.push(String(row.format).toUpperCase())
        const size = BookCloudState.sizeLabel(row.fileSize || 0)
        if (size.length > 0) parts.push(size)
        return parts.join(" · ")
    }

    AdaptiveSheet {
        id: sheet
        objectName: "remoteBookSheet"
        hasBackgroundColor: true
        backgroundColor: AppColors.background
        onFinished: result => {
            if (!result)
                return
            if (result === "importFile")
                BookIntake.showImportSheet()
            else if (result === "remove")
                sheets.askRemove(sheets.row)
            else
                BookCloudState.runAction(sheets.row.key, result)
        }
        sheetContent: Component {
            ColumnLayout {
                width: parent ? parent.width : 0
                spacing: 4
                Item { Layout.preferredHeight: 12 }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    text: sheets.row.title || ""
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 20
                    color: AppColors.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }
                Text {
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    text: sheets.metaLine()
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    color: AppColors.textSecondary
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "remoteBookMessage"
                    visible: sheets.message.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 8
                    text: sheets.message
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    color: AppColors.text
                    wrapMode: Text.Wrap
                }
                Item { Layout.preferredHeight: 6 }
                Repeater {
                    model: sheets.actions
                    delegate: ItemDelegate {
                        required property string modelData
                        objectName: "remoteAction_" + modelData
                        Layout.fillWidth: true
                        leftPadding: 20
                        contentItem: RowLayout {
                            spacing: 14
                            // Outlined faces: the download cloud from its outline, the others as the icon font draws them.
                            OutlinedGlyph { name: sheets.iconOf(modelData); filled: false; size: 20; color: AppColors.textSecondary }
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: sheets.labelOf(modelData)
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 15
                                color: AppColors.text
                            }
                        }
                        onClicked: sheet.done(modelData)
                    }
                }
                Item { Layout.preferredHeight: 12 }
            }
        }
    }

    // Made when asked for and let go when closed.
    Component {
        id: removeDialogComponent
        AppDialog {
            id: removeDialog
            objectName: "remoteBookRemoveDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: Math.min(420, (parent ? parent.width : 420) - 48)
            Material.theme: AppTheme.materialTheme
            Material.accent: AppColors.accent
            title: AppLocalizations.of.tr("bookSyncRemoveTitle")
            contentItem: Label {
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("bookSyncRemoveBody", sheets.row.title || "")
                color: AppColors.textSecondary
            }
            footer: DialogButtonBox {
                Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonRemove"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            }
            onAccepted: BookCloudState.forget(sheets.row.key)
            onClosed: destroy()
            Component.onCompleted: open()
        }
    }
}
