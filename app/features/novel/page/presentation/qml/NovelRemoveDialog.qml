import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// "Remove novel?": Cancel answers false, Remove true; a tap outside answers nothing.
Dialog {
    id: dialog
    objectName: "removeNovelDialog"
    signal answered(bool remove)
    modal: true
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    padding: 20
    title: AppLocalizations.of.tr("libraryRemoveNovelTitle")
    background: Rectangle { radius: 16; color: AppColors.surfaceRaised; border.width: 0.5; border.color: AppColors.hairline }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        leftPadding: 20; rightPadding: 20; topPadding: 20
        font: AppTheme.font(AppTheme.serifFamily, 20)
        color: AppColors.text
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr("libraryRemoveNovelDownloadsBody")
        wrapMode: Text.Wrap
        font: AppTheme.font(AppTheme.sansFamily, 14)
        color: AppColors.textSecondary
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16; bottomPadding: 16
        Button {
            objectName: "removeConfirm"
            text: AppLocalizations.of.tr("commonRemove")
            // The labels as the catalogue writes them, not in the control style's capitals.
            font.capitalization: Font.MixedCase
            palette.buttonText: "#FFFFFF"
            background: Rectangle { radius: 9; color: "#C97B6B"; implicitWidth: 96; implicitHeight: 38 }
            onClicked: { dialog.answered(true); dialog.close() }
        }
        Button {
            objectName: "removeCancel"
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            font.capitalization: Font.MixedCase
            onClicked: { dialog.answered(false); dialog.close() }
        }
    }
    onClosed: Qt.callLater(() => { if (dialog) dialog.destroy() })
}
