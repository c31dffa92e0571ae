import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Marks

// Asks for a bookmark's new name: at most 100 characters, save only while not blank; gives the trimmed name.
Dialog {
    id: dialog
    property string initialText
    signal submitted(string name)
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: AppLocalizations.of.tr("readerRenameBookmark")
    readonly property bool canSave: field.text.trim() !== ""
    onOpened: { field.text = initialText; field.selectAll(); field.forceActiveFocus() }
    function submit() {
        if (!canSave)
            return
        submitted(field.text.trim())
        close()
    }
    // The dialog takes the field's width, so the field and its counter stay inside it.
    contentWidth: 300
    ColumnLayout {
        width: dialog.availableWidth
        spacing: 2
        // The field's label stays above the name it holds (the field always opens holding one).
        Text {
            objectName: "bookmarkNameLabel"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("readerBookmarkNameHint")
            color: field.activeFocus ? AppColors.accent : AppColors.textMuted
            font: AppTheme.font(AppTheme.sansFamily, 12)
            elide: Text.ElideRight
        }
        TextField {
            id: field
            objectName: "bookmarkNameField"
            Layout.fillWidth: true
            background: FilledFieldBackground {}
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            maximumLength: 100
            onAccepted: dialog.submit()
        }
        Text {
            objectName: "bookmarkNameCounter"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignRight
            text: field.length + "/100"
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.monoFamily, 10)
        }
    }
    footer: DialogButtonBox {
        Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        AccentButton {
            text: AppLocalizations.of.tr("commonSave")
            enabled: dialog.canSave
            onClicked: dialog.submit()
        }
    }
}
