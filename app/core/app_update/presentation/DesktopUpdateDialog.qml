import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.AppUpdate

// The desktop update dialog: the release, its notes, and the updater's progress with install, later and skip.
Popup {
    id: dialog
    property DesktopUpdateDialogModel model
    signal later()
    signal skip()
    modal: true
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.foreground: AppColors.text
    width: Math.min(480, (parent ? parent.width : 480) - 32)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 22
    closePolicy: model && model.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    background: Rectangle { radius: 18; color: AppColors.surfaceRaised; border.color: AppColors.hairline }

    // The primary action, filled with the accent.
    component PrimaryButton: Button {
        id: primary
        flat: true
        // The label as the catalogue words it, not upper-cased by the style.
        font.capitalization: Font.MixedCase
        Material.foreground: AppColors.onAccent
        background: Rectangle {
            implicitHeight: 36
            radius: 8
            y: (primary.height - height) / 2
            height: 36
            color: primary.down ? AppColors.accentDim : AppColors.accent
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        visible: dialog.model && dialog.model.hasManifest
        RowLayout {
            spacing: 12
            AppIcon { name: "system_update"; size: 26; color: AppColors.accent }
            ColumnLayout {
                spacing: 2
                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("desktopUpdateTitle"); font: AppTheme.font(AppTheme.serifFamily, 20, 500); color: AppColors.text }
                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsVersionLabel", dialog.model ? dialog.model.version : ""); color: AppColors.textSecondary; font.pixelSize: 13 }
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: dialog.model && dialog.model.notes.length > 0
            text: AppLocalizations.of.tr("desktopUpdateWhatsNew").toUpperCase()
            font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: 0.8; color: AppColors.textSecondary
        }
        Repeater {
            model: dialog.model ? dialog.model.notes : []
            Label { required property string modelData; Layout.fillWidth: true; wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "•  " + modelData; color: AppColors.text; font.pixelSize: 14 }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: AppColors.textSecondary
            font.pixelSize: 13
            text: dialog.model && dialog.model.inPlace ? AppLocalizations.of.tr("desktopUpdateRestartNote")
                                                       : AppLocalizations.of.tr("desktopUpdateDownloadNote")
        }
        // Status.
        readonly property string phase: dialog.model ? dialog.model.phase : ""
        ColumnLayout {
            visible: ["downloading", "verifying", "installing"].indexOf(parent.phase) >= 0
            Layout.fillWidth: true
            ProgressBar {
                Layout.fillWidth: true
                indeterminate: parent.parent.phase !== "downloading"
                value: dialog.model ? dialog.model.percent / 100 : 0
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    color: AppColors.textSecondary
                    text: parent.parent.parent.phase === "downloading" ? AppLocalizations.of.tr("desktopUpdateDownloading", dialog.model.percent)
                        : parent.parent.parent.phase === "verifying" ? AppLocalizations.of.tr("desktopUpdateVerifying")
                        : AppLocalizations.of.tr("desktopUpdateInstalling")
                }
                Button {
                    font.capitalization: Font.MixedCase
                    visible: dialog.model && dialog.model.canCancel
                    flat: true
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: dialog.model.cancel()
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: parent.phase === "failed" || parent.phase === "handedOff"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: parent.phase === "failed" ? "#C97B6B" : AppColors.textSecondary
            text: parent.phase === "handedOff" ? AppLocalizations.of.tr("desktopUpdateHandedOff")
                : dialog.model && dialog.model.error === "install" ? AppLocalizations.of.tr("desktopUpdateErrorInstall")
                : dialog.model && dialog.model.error === "checksum" ? AppLocalizations.of.tr("desktopUpdateErrorChecksum")
                : AppLocalizations.of.tr("desktopUpdateErrorNetwork")
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 4
            readonly property string phase: parent.phase
            Button { font.capitalization: Font.MixedCase; visible: parent.phase === "failed" && dialog.model.error !== "install"; flat: true
                     text: AppLocalizations.of.tr("desktopUpdateOpenBrowser"); onClicked: dialog.model.openInBrowser() }
            Button { font.capitalization: Font.MixedCase; visible: ["downloading", "verifying", "installing"].indexOf(parent.phase) < 0; flat: true
                     text: AppLocalizations.of.tr("achLater")
                     // After the hand-over there is nothing to postpone: "Later" only closes.
                     onClicked: { if (parent.phase !== "handedOff") dialog.later(); dialog.close() } }
            Button { font.capitalization: Font.MixedCase; visible: parent.phase === "available"; flat: true
                     text: AppLocalizations.of.tr("desktopUpdateSkip"); onClicked: { dialog.skip(); dialog.close() } }
            PrimaryButton { visible: parent.phase === "available" || (parent.phase === "failed" && dialog.model.error !== "install")
                     text: parent.phase === "failed" ? AppLocalizations.of.tr("commonRetry")
                         : dialog.model && dialog.model.inPlace ? AppLocalizations.of.tr("desktopUpdateInstall")
                         : AppLocalizations.of.tr("readerActionDownload")
                     onClicked: dialog.model.install() }
            PrimaryButton { visible: parent.phase === "failed" && dialog.model.error === "install"
                     text: AppLocalizations.of.tr("desktopUpdateOpenBrowser"); onClicked: dialog.model.openInBrowser() }
        }
    }
}
