import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// A chapter's download control, 32 × 32: a spinner while an action on the chapter runs, else a download icon,
// or the offline mark of a downloaded chapter (a press asks, then deletes the stored copy).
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

    implicitWidth: 32
    implicitHeight: 32
    width: 32
    height: 32

    Connections {
        target: ChapterDownloads
        function onFinished(key, idx, ok) {
            if (key === root.novelKey && idx === root.chapterIndex && typeof root.onDone === "function")
                root.onDone(ok)
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: 20
        height: 20
        running: root.busy
        visible: root.busy
    }

    ToolButton {
        id: button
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
        onClicked: root.downloaded ? confirm.open() : ChapterDownloads.download(root.novelKey, root.chapterIndex)
    }

    Dialog {
        id: confirm
        parent: Overlay.overlay
        anchors.centerIn: parent
        contentWidth: 300
        modal: true
        title: AppLocalizations.of.tr("downloadsDeleteConfirmTitle")
        standardButtons: Dialog.Cancel | Dialog.Ok
        Label {
            width: 300
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("downloadsDeleteConfirmBody", root.chapterIndex + 1)
        }
        onAccepted: ChapterDownloads.deleteDownload(root.novelKey, root.chapterIndex)
    }
}
