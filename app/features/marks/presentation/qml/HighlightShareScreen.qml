import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// A full page over the window: the card of one highlight, scaled down to fit a narrow window, and the one
// button that sends it out as a picture.
Popup {
    id: screen
    objectName: "highlightShareScreen"
    property var cardData: ({})
    signal finished(var result)
    readonly property Item card: card
    readonly property bool busy: share.busy || waitingForCover
    // A press while the cover is still on its way waits for it (at most `coverWait` ms), so the picture is not
    // sent without it; a cover that does not come in time is left out.
    property bool waitingForCover: false
    property int coverWait: 6000
    function sendCard() {
        if (share.busy || waitingForCover)
            return
        if (card.coverSettled) {
            share.share(card)
            return
        }
        waitingForCover = true
        coverTimer.restart()
    }
    function coverDone() {
        if (!waitingForCover || frameDelay.running)
            return
        coverTimer.stop()
        // One frame more, so the freshly drawn cover is in the picture.
        frameDelay.restart()
    }
    Connections {
        target: card
        function onCoverSettledChanged() { if (card.coverSettled) screen.coverDone() }
    }
    Timer { id: coverTimer; interval: screen.coverWait; onTriggered: screen.coverDone() }
    Timer {
        id: frameDelay
        interval: 16
        onTriggered: {
            screen.waitingForCover = false
            share.share(card)
        }
    }
    function done(value) { close() }

    parent: Overlay.overlay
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
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onClosed: finished(null)
    background: Rectangle { color: "#0B0A09" }

    HighlightShareModel { id: share }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 4
            spacing: 4
            ToolButton {
                objectName: "shareBack"
                contentItem: AppIcon { name: "arrow_back"; size: 22; color: "#EDEAE3" }
                Accessible.name: AppLocalizations.of.tr("commonCancel")
                onClicked: screen.close()
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("readerShareHighlightTitle")
                elide: Text.ElideRight
                color: "#EDEAE3"
                font: AppTheme.font(AppTheme.serifFamily, 22)
            }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, holder.height + 32)
            boundsBehavior: Flickable.StopAtBounds
            Item {
                id: holder
                readonly property real fit: Math.min(1, (screen.width - 32) / card.width)
                width: card.width * fit
                height: card.height * fit
                x: (parent.width - width) / 2
                y: Math.max(16, (parent.height - height) / 2)
                HighlightShareCard {
                    id: card
                    cardData: screen.cardData
                    transformOrigin: Item.TopLeft
                    scale: holder.fit
                }
            }
        }
        // The window's snack bar lies under this page: its "Saved to" notice shows here, above the button.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 0
            z: 2
            AppSnackBar {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }
        Button {
            id: shareButton
            objectName: "shareImageButton"
            // Its face fills the whole height: the control style would keep 6 above and below it.
            topInset: 0; bottomInset: 0
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.preferredHeight: 52
            enabled: !screen.busy
            onClicked: screen.sendCard()
            background: Rectangle { radius: 14; color: "#D4A574"; opacity: shareButton.enabled ? 1 : 0.7 }
            contentItem: RowLayout {
                spacing: 10
                Item { Layout.fillWidth: true }
                StyledBusyIndicator { visible: screen.busy; running: visible; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                AppIcon { visible: !screen.busy; name: "share"; size: 20; color: "#1A1510" }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr(screen.busy ? "settingsStatsSharePreparing" : "settingsStatsShareShareImage")
                    color: "#1A1510"
                    font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
