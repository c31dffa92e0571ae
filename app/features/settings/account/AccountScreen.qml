import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Account

// "/account" and "/settings/account": the guest view (sign-in form and public profile) or the member view,
// chosen by the account state; one loading dialog over every account operation and a persistent error bar.
FloatingSubpageScaffold {
    id: screen
    objectName: "accountScreen"
    property var args: ({})
    title: AppLocalizations.of.tr("settingsAccountTitle")
    path: "/settings/account"

    AccountScreenModel {
        id: accountModel
        onErrorShown: (message) => messageBar.showError(message)
        onInfoShown: (message) => messageBar.showInfo(message)
        onSnackShown: (message) => AppNotices.showText(message)
        onCodeSheetRequested: (email) => codeSheet.openFor(email)
        onLoadingChanged: loading.visible = accountModel.loadingShown
    }
    readonly property alias model: accountModel

    Item {
        anchors.fill: parent
        StyledBusyIndicator {
            objectName: "accountSpinner"
            anchors.centerIn: parent
            visible: accountModel.body === "spinner"
            running: visible
            Material.accent: AppColors.accent
        }
        Column {
            objectName: "accountErrorView"
            visible: accountModel.body === "error"
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 420)
            spacing: 12
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 32; color: "#C97B6B" }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: accountModel.errorText
                font.pixelSize: 12
                color: AppColors.textMuted
            }
            AccountPrimaryButton {
                width: 140
                height: 40
                anchors.horizontalCenter: parent.horizontalCenter
                label: AppLocalizations.of.tr("commonRetry")
                onPressed: accountModel.retry()
            }
        }
        Loader {
            anchors.fill: parent
            active: accountModel.body === "guest"
            sourceComponent: AccountGuestView {
                account: accountModel
                bottomInset: screen.contentPadding
                notice: accountModel.notice
                onForgotPassword: (email) => forgotSheet.openWith(email)
                onMagicLink: (email) => magicSheet.openWith(email)
            }
        }
        Loader {
            anchors.fill: parent
            active: accountModel.body === "member"
            sourceComponent: AccountMemberView {
                account: accountModel
                bottomInset: screen.contentPadding
                onSignOutRequested: signOutDialog.open()
                onDeleteRequested: deleteSheet.openFor(accountModel.accountEmail)
            }
        }

        AccountMessageBar {
            id: messageBar
            bottomInset: screen.contentPadding
        }
    }

    AccountLoadingDialog {
        id: loading
        title: accountModel.loadingTitle
        subtitle: accountModel.loadingSubtitle
        progress: accountModel.progressText
        // The outermost item of the window's content that holds this page: everything but the overlay.
        backdrop: {
            // The dialog's parent is the window's overlay; its parent, the window's content item.
            const top = loading.parent ? loading.parent.parent : null
            let item = screen
            while (item && item.parent && item.parent !== top)
                item = item.parent
            return item && item.parent === top ? item : null
        }
        onClosed: accountModel.hideLoading()
    }
    AccountEmailSheet { id: magicSheet; kind: "magic"; account: accountModel; onSubmitted: (email) => accountModel.sendSignInEmail(email) }
    AccountEmailSheet { id: forgotSheet; kind: "forgot"; account: accountModel; onSubmitted: (email) => accountModel.sendPasswordReset(email) }
    AccountCodeSheet { id: codeSheet }
    AccountDeleteSheet { id: deleteSheet; account: accountModel; onConfirmed: accountModel.deleteAccount() }

    Dialog {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 48)
        modal: true
        Material.theme: AppTheme.materialTheme
        Material.accent: AppColors.accent
        title: AppLocalizations.of.tr("settingsAccountSignOutDialogTitle")
        background: Rectangle {
            objectName: "signOutDialogSurface"
            radius: 14
            color: AppColors.surface
            border.width: 0.5
            border.color: AppColors.hairline
        }
        header: Label {
            textFormat: Text.PlainText
            objectName: "signOutDialogTitle"
            topPadding: 24
            leftPadding: 24
            rightPadding: 24
            text: signOutDialog.title
            wrapMode: Text.Wrap
            font: AppTheme.font(AppTheme.serifFamily, 20, 500)
            color: AppColors.text
        }
        contentItem: Label {
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("settingsAccountSignOutDialogBody")
            font: AppTheme.font(AppTheme.sansFamily, 13, 400)
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.5)
            color: AppColors.textSecondary
        }
        footer: DialogButtonBox {
            background: Item {}
            Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            AccentButton {
                font.capitalization: Font.MixedCase
                objectName: "signOutConfirm"
                highlighted: true
                text: AppLocalizations.of.tr("settingsAccountSignOut")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: accountModel.signOut()
    }
}
