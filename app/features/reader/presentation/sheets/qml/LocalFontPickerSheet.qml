import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// The imported fonts: add font files, preview, choose one as the reader font, rename and delete.
Item {
    id: root
    property var colors
    property var filePicker: null
    readonly property var c: colors
    readonly property alias model: picker
    width: parent ? parent.width : 400
    implicitHeight: Sheets.contentRoom(root, Window.window, 0.72)

    LocalFontPickerModel {
        id: picker
        onCloseRequested: Sheets.close(root)
        onMessage: (text) => { toast.text = text; toast.visible = true; toastTimer.restart() }
    }

    Column {
        id: head
        x: 20
        width: parent.width - 40
        spacing: 8
        topPadding: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("readerLocalFontTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
            color: root.c.text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("readerLocalFontSubtitle")
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: root.c.textSecondary
        }
        Rectangle {
            visible: picker.selected.id !== undefined
            width: parent.width
            height: visible ? previewColumn.implicitHeight + 24 : 0
            radius: 12
            color: root.c.surface
            Column {
                id: previewColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: picker.selected.name || ""
                    elide: Text.ElideRight
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.letterSpacing: AppTheme.tracking(1.2, text)
                    color: root.c.textTertiary
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !!picker.selected.broken
                    text: AppLocalizations.of.tr("readerLocalFontBroken")
                    color: root.c.danger
                    font.pixelSize: 13
                }
                StyledBusyIndicator {
                    visible: !picker.selected.broken && !picker.selected.loaded
                    running: visible
                    width: 24
                    height: 24
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !!picker.selected.loaded && !picker.selected.broken
                    width: parent.width
                    text: AppLocalizations.of.tr("readerFontBrowsePreviewSample")
                    font.family: picker.selected.family || AppTheme.serifFamily
                    font.pixelSize: 18
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    color: root.c.text
                }
                Text {
                    textFormat: Text.PlainText
                    visible: (picker.selected.covers || "") !== ""
                    text: picker.selected.covers || ""
                    font.pixelSize: 11
                    color: root.c.textSecondary
                }
            }
        }
    }
    ListView {
        id: list
        x: 20
        y: head.height + 8
        width: parent.width - 40
        height: parent.height - y - buttons.height - 20
        clip: true
        model: picker.fonts
        delegate: ItemDelegate {
            id: row
            required property var modelData
            width: list.width
            height: 52
            onClicked: picker.select(modelData.id)
            contentItem: Item {
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 60
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.modelData.name
                        elide: Text.ElideRight
                        font.family: row.modelData.loaded ? row.modelData.family : AppTheme.sansFamily
                        font.pixelSize: 15
                        color: row.modelData.selected ? root.c.accent : root.c.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: row.modelData.broken ? AppLocalizations.of.tr("readerLocalFontBroken") : row.modelData.detail
                        font.pixelSize: 11
                        color: row.modelData.broken ? root.c.danger : root.c.textSecondary
                    }
                }
                AppIcon {
                    visible: row.modelData.active
                    name: "check"
                    size: 18
                    color: root.c.accent
                    anchors.right: menuButton.left
                    anchors.verticalCenter: parent.verticalCenter
                }
                ToolButton {
                    id: menuButton
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: AppIcon { name: "more_vert"; size: 18; color: root.c.textSecondary }
                    onClicked: rowMenu.open()
                    Menu {
                        id: rowMenu
                        // Under the row's trailing button, its right edge on the button's.
                        x: menuButton.width - width
                        y: menuButton.height
                        MenuItem {
                            text: AppLocalizations.of.tr("libraryServerRename")
                            onTriggered: { renameDialog.fontId = row.modelData.id; renameField.text = row.modelData.name; renameDialog.open() }
                        }
                        MenuItem {
                            text: AppLocalizations.of.tr("commonDelete")
                            onTriggered: { deleteDialog.fontId = row.modelData.id; deleteDialog.fontName = row.modelData.name; deleteDialog.open() }
                        }
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: picker.empty
            anchors.centerIn: parent
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("readerLocalFontEmpty")
            font.pixelSize: 13
            color: root.c.textSecondary
        }
    }
    Row {
        id: buttons
        x: 20
        y: root.height - height - 12
        spacing: 8
        readonly property real half: (root.width - 40 - 8) / 2
        Button {
            id: addButton
            objectName: "addFontFiles"
            font.capitalization: Font.MixedCase
            width: picker.empty ? root.width - 40 : buttons.half
            enabled: !picker.busy
            text: AppLocalizations.of.tr("readerLocalFontAdd")
            // A plus before the label; while an import runs a small progress indicator stands in its place.
            contentItem: Item {
                implicitWidth: addRow.implicitWidth
                implicitHeight: addRow.implicitHeight
                Row {
                    id: addRow
                    anchors.centerIn: parent
                    spacing: 8
                    Item {
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        AppIcon {
                            objectName: "addFontFilesPlus"
                            anchors.centerIn: parent
                            visible: !picker.busy
                            name: "add"
                            size: 18
                            color: addLabel.color
                        }
                        StyledBusyIndicator {
                            objectName: "addFontFilesBusy"
                            anchors.centerIn: parent
                            visible: picker.busy
                            running: visible
                            width: 18
                            height: 18
                            padding: 0
                        }
                    }
                    Text {
                        id: addLabel
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: addButton.text
                        font: addButton.font
                        color: addButton.enabled ? root.c.text : root.c.textTertiary
                    }
                }
            }
            onClicked: {
                if (root.filePicker)
                    root.filePicker("font", true, (paths) => picker.importFiles(paths))
            }
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            visible: !picker.empty
            width: buttons.half
            enabled: picker.canUse
            highlighted: true
            Material.accent: root.c.accent
            text: AppLocalizations.of.tr("readerFontBrowseUse")
            onClicked: picker.use()
        }
    }
    Rectangle {
        id: toast
        property alias text: toastText.text
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: buttons.y - height - 8
        width: Math.min(parent.width - 40, toastText.implicitWidth + 24)
        height: toastText.implicitHeight + 16
        radius: 8
        color: root.c.text
        Text { textFormat: Text.PlainText; id: toastText; anchors.centerIn: parent; width: parent.width - 24; wrapMode: Text.WordWrap; color: root.c.bg; font.pixelSize: 12 }
        Timer { id: toastTimer; interval: 4000; onTriggered: toast.visible = false }
    }
    Dialog {
        id: renameDialog
        property string fontId
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: AppLocalizations.of.tr("libraryServerRename")
        // Room for a whole font name: without it the dialog shrinks to the field's hint.
        contentWidth: 300
        contentItem: TextField {
            id: renameField
            background: FilledFieldBackground {}
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            focus: true
            placeholderText: AppLocalizations.of.tr("readerLocalFontNameHint")
            onAccepted: { picker.rename(renameDialog.fontId, text); renameDialog.close() }
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonSave"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: picker.rename(fontId, renameField.text)
    }
    Dialog {
        id: deleteDialog
        property string fontId
        property string fontName
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 360
        header: Text {
            textFormat: Text.PlainText
            padding: 20
            bottomPadding: 4
            width: deleteDialog.width
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("readerLocalFontDeleteTitle", deleteDialog.fontName)
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: root.c.text
        }
        contentItem: Item {
            implicitHeight: deleteBody.implicitHeight
            Text { textFormat: Text.PlainText; id: deleteBody; width: parent.width; text: AppLocalizations.of.tr("readerLocalFontDeleteBody"); wrapMode: Text.WordWrap; color: root.c.textSecondary }
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonDelete"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: picker.remove(fontId)
    }
}
