import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.WebView
import Velmora.ByoWeb

// The page-verification dialog: the whole window, a bar with the site and Cancel, the page, and under it what
// is going on. At the time limit it offers Retry and Cancel instead of giving up.
Popup {
    id: dialog
    property VisiblePageFetch fetch
    readonly property string phase: fetch ? fetch.phase : "verifying"
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    // A page, not a dialog: nothing dims the caption strip above it.
    dim: false
    closePolicy: Popup.NoAutoClose
    // Opened over the window itself, not inside the root view: the look is set here.
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    padding: 0
    background: Rectangle { color: AppColors.background }

    function hostOf(address) {
        const m = /^[a-z]+:\/\/([^\/?#:]+)/i.exec(address || "")
        return m ? m[1] : address
    }

    contentItem: Item {
        Rectangle {
            id: bar
            width: parent.width
            height: 56
            color: AppColors.surfaceRaised
            ToolButton {
                id: closeButton
                objectName: "verifyCancel"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 22; color: AppColors.text }
                onClicked: dialog.fetch.cancel()
            }
            Column {
                anchors.left: closeButton.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: dialog.fetch && dialog.fetch.title ? dialog.fetch.title : AppLocalizations.of.tr("byoHtmlVerifyingSource")
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: AppColors.text
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: dialog.hostOf(dialog.fetch ? dialog.fetch.address : "")
                    font.pixelSize: 12
                    color: AppColors.textSecondary
                    elide: Text.ElideMiddle
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                height: 2
                color: AppColors.accent
                visible: dialog.fetch && dialog.fetch.progress < 1
                width: parent.width * (dialog.fetch ? dialog.fetch.progress : 0)
            }
        }

        // The sign-in notice of NovelUpdates, pushing the page down.
        InfoStrip {
            id: nuBanner
            objectName: "verifyNuBanner"
            anchors.top: bar.bottom
            width: parent.width
            visible: dialog.fetch !== null && dialog.fetch.novelUpdatesBanner
            text: AppLocalizations.of.tr("byoHtmlNovelUpdatesLoginBanner")
        }

        WebPageHost {
            id: page
            objectName: "verifyPage"
            anchors.top: nuBanner.bottom
            anchors.bottom: footer.top
            width: parent.width
            controller: dialog.fetch ? dialog.fetch.controller : null
        }

        Rectangle {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: footerColumn.implicitHeight + 24
            readonly property bool asking: dialog.phase === "timedOut" || dialog.phase === "loadFailed" || dialog.phase === "captureFailed"
                                          || dialog.phase === "afterFailed"
            color: asking ? AppColors.surfaceRaised : AppColors.background
            Column {
                id: footerColumn
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    objectName: "verifyHint"
                    width: parent.width
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: AppColors.textSecondary
                    text: dialog.phase === "afterFailed" || dialog.phase === "captureFailed"
                          ? dialog.fetch.failureText
                          : dialog.phase === "timedOut"
                          ? AppLocalizations.of.tr("byoHtmlVerificationTooLongRetryCancel")
                          : dialog.phase === "loadFailed"
                            ? AppLocalizations.of.tr("byoHtmlCouldNotLoadPage", dialog.fetch.loadError)
                            : dialog.phase === "passed"
                              ? AppLocalizations.of.tr("byoHtmlVerificationPassedWaitingHint")
                              : dialog.fetch && dialog.fetch.hint ? dialog.fetch.hint
                                : AppLocalizations.of.tr("byoHtmlBotProtectionHint")
                }
                Row {
                    visible: footer.asking
                    anchors.right: parent.right
                    spacing: 8
                    Button {
                        font.capitalization: Font.MixedCase
                        objectName: "verifyCancelButton"
                        flat: true
                        text: AppLocalizations.of.tr("commonCancel")
                        onClicked: dialog.fetch.cancel()
                    }
                    AccentButton {
                        font.capitalization: Font.MixedCase
                        objectName: "verifyRetry"
                        highlighted: true
                        text: AppLocalizations.of.tr("commonRetry")
                        onClicked: dialog.fetch.retry()
                    }
                }
            }
        }
    }
}
