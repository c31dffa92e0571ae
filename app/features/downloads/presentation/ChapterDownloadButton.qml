import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// A chapter's download control, 32 × 32: a spinner while an action on the chapter runs, else a download icon,
// or the offline mark of a downloaded chapter (a press asks, then deletes the stored copy). A download asks
// first what it has to: the one-time coin notice while downloads cost coins, the mobile-data question when
// only Wi-Fi is allowed, the short-of-coins sheet; no network and a failed download show a snack bar.
Item {
    id: root
    property string novelKey
    property int chapterIndex: 0
    property bool downloaded: false
    property real iconSize: 16
    property color idleColor: AppColors.textSecondary
    property color doneColor: AppColors.accent
    // Called with (ok) when an action ends.
    property var onDone: null
    readonly property bool busy: ChapterDownloads.revision >= 0 && ChapterDownloads.isBusy(novelKey, chapterIndex)
    // The answers given during this press.
    property bool noticeAccepted: false
    property bool mobileAccepted: false
    property bool deleting: false

    implicitWidth: 32
    implicitHeight: 32
    width: 32
    height: 32

    function startDownload() {
        noticeAccepted = false
        mobileAccepted = false
        ChapterDownloads.request(novelKey, chapterIndex, false, false)
    }
    function askAgain() { ChapterDownloads.request(novelKey, chapterIndex, noticeAccepted, mobileAccepted) }
    // The dialogs and the snack bar are made the first time they are needed, then kept: a chapter list shows
    // hundreds of these buttons and almost none of them ever asks anything.
    function made(loader) {
        loader.active = true
        return loader.item
    }
    function showSnack(text) { made(snack).show(text) }

    Connections {
        target: ChapterDownloads
        function onStep(key, idx, id, cost, balance) {
            if (key !== root.novelKey || idx !== root.chapterIndex)
                return
            if (id === "offline") {
                root.showSnack(AppLocalizations.of.tr("downloadsNoInternet"))
            } else if (id === "coinNotice") {
                root.made(coinNotice).cost = cost
                coinNotice.item.open()
            } else if (id === "mobileData") {
                root.made(mobileData).open()
            } else if (id === "coinsShort") {
                ChapterDownloads.coinsShort(balance, cost)
            }
        }
        function onFinished(key, idx, ok) {
            if (key !== root.novelKey || idx !== root.chapterIndex)
                return
            if (!ok && !root.deleting)
                root.showSnack(AppLocalizations.of.tr("downloadsChapterDownloadFailed", idx + 1))
            root.deleting = false
            if (typeof root.onDone === "function")
                root.onDone(ok)
        }
    }

    Loader {
        anchors.centerIn: parent
        active: root.busy
        sourceComponent: StyledBusyIndicator {
            width: 20
            height: 20
            running: true
        }
    }

    ToolButton {
        id: button
        objectName: "chapterDownloadButton"
        anchors.fill: parent
        visible: !root.busy
        padding: 0
        hoverEnabled: true
        contentItem: AppIcon {
            name: root.downloaded ? "offline_pin" : "download"
            size: root.iconSize
            color: root.downloaded ? root.doneColor : root.idleColor
        }
        ToolTip.visible: hovered
        ToolTip.text: AppLocalizations.of.tr(root.downloaded ? "downloadsDeleteTooltip" : "downloadsDownloadChapterTooltip")
        onClicked: root.downloaded ? root.made(confirm).open() : root.startDownload()
    }

    Loader {
        id: confirm
        active: false
        sourceComponent: AppDialog {
            id: confirmDialog
            parent: root.Overlay.overlay
            anchors.centerIn: parent
            contentWidth: 300
            modal: true
            title: AppLocalizations.of.tr("downloadsDeleteConfirmTitle")
            // The toolkit's buttons in sentence case, as the application's own.
            font.capitalization: Font.MixedCase
            standardButtons: Dialog.Cancel | Dialog.Ok
            Label {
                textFormat: Text.PlainText
                width: 300
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("downloadsDeleteConfirmBody", root.chapterIndex + 1)
            }
            onAccepted: {
                root.deleting = true
                ChapterDownloads.deleteDownload(root.novelKey, root.chapterIndex)
            }
        }
    }

    // Shown once: downloads cost coins, charged only for a chapter that arrives.
    Loader {
        id: coinNotice
        active: false
        sourceComponent: AppDialog {
            id: coinNoticeDialog
            objectName: "chapterDownloadCoinNotice"
            property int cost: 0
            parent: root.Overlay.overlay
            anchors.centerIn: parent
            contentWidth: 320
            modal: true
            title: AppLocalizations.of.tr("downloadsCoinNoticeTitle")
            Label {
                textFormat: Text.PlainText
                width: 320
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("downloadsCoinNoticeBody", coinNoticeDialog.cost)
            }
            footer: DialogButtonBox {
                Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                AccentButton { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("downloadsCoinNoticeConfirm"); highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            }
            onAccepted: {
                ChapterDownloads.acceptCostNotice()
                root.noticeAccepted = true
                root.askAgain()
            }
        }
    }

    Loader {
        id: mobileData
        active: false
        sourceComponent: AppDialog {
            id: mobileDataDialog
            objectName: "chapterDownloadMobileData"
            parent: root.Overlay.overlay
            anchors.centerIn: parent
            contentWidth: 320
            modal: true
            title: AppLocalizations.of.tr("downloadsUseMobileDataTitle")
            // The toolkit's buttons in sentence case, as the application's own.
            font.capitalization: Font.MixedCase
            standardButtons: Dialog.Cancel | Dialog.Ok
            Label {
                textFormat: Text.PlainText
                width: 320
                wrapMode: Text.WordWrap
                text: AppLocalizations.of.tr("downloadsMobileDataChapterBody")
            }
            onAccepted: {
                root.mobileAccepted = true
                root.askAgain()
            }
        }
    }

    // A short message at the foot of the window.
    Loader {
        id: snack
        active: false
        sourceComponent: Popup {
            id: snackBar
            objectName: "chapterDownloadSnack"
            property string message
            function show(text) {
                message = text
                open()
                snackTimer.restart()
            }
            parent: root.Overlay.overlay
            x: (parent ? parent.width - width : 0) / 2
            y: (parent ? parent.height : 0) - height - 24
            width: Math.min(parent ? parent.width - 32 : 360, 480)
            height: 48
            padding: 0
            closePolicy: Popup.NoAutoClose
            background: Rectangle { radius: 12; color: AppColors.text }
            contentItem: Text {
                textFormat: Text.PlainText
                leftPadding: 16
                rightPadding: 16
                verticalAlignment: Text.AlignVCenter
                text: snackBar.message
                elide: Text.ElideRight
                color: AppColors.background
            }
            Timer { id: snackTimer; interval: 4000; onTriggered: snackBar.close() }
        }
    }
}
