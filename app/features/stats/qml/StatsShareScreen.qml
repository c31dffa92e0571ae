import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Stats

// A dark page over the window with the timeframe's share cards: the recap, then one card per title read, as
// pages to swipe or pick from the chips; the button sends the card shown as a picture.
Popup {
    id: screen
    objectName: "statsShareScreen"
    readonly property alias model: share
    // The card of the page shown. Set by hand when the page or its card changes: a binding through the page
    // view's current item is not told when that page's card finishes loading, so the page the screen opens on
    // would never get one.
    property Item currentCard: null
    function refreshCard() {
        const page = pages.itemAt(pages.currentIndex)
        currentCard = page ? page.card : null
    }
    property bool busy: false

    // The timeframe the statistics screen shows.
    function openFor(fromDay, toDay, rangeLabel, handle, novelKey) {
        share.open(fromDay, toDay, rangeLabel, handle || "", novelKey || "")
        open()
    }
    function sendCard() {
        if (busy || !currentCard)
            return
        busy = true
        settle.tries = 0
        settle.restart()
    }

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
    background: Rectangle { color: "#0B0A09" }

    StatsShareModel {
        id: share
        onJumpRequested: page => pages.setCurrentIndex(page)
    }
    Connections {
        target: StatsCardShareService
        function onDone(path) { screen.busy = false }
    }
    // The card's pictures first (at most a few seconds), then one frame more, so the picture is complete.
    Timer {
        id: settle
        property int tries: 0
        interval: 50
        onTriggered: {
            const card = screen.currentCard
            if (!card) {
                screen.busy = false
                return
            }
            if (!card.coverSettled && ++tries < 120) {
                restart()
                return
            }
            frame.restart()
        }
    }
    Timer { id: frame; interval: 16; onTriggered: StatsCardShareService.share(screen.currentCard) }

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
                text: AppLocalizations.of.tr("settingsStatsShareTitle")
                elide: Text.ElideRight
                color: "#EDEAE3"
                font: AppTheme.font(AppTheme.serifFamily, 22)
            }
        }

        StyledBusyIndicator {
            visible: share.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 80
        }
        Text {
            textFormat: Text.PlainText
            objectName: "shareError"
            visible: share.error !== ""
            Layout.fillWidth: true
            Layout.topMargin: 80
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: share.error
            color: "#AAA396"
            font: AppTheme.font(AppTheme.sansFamily, 14)
        }

        // The chips: the recap, then one per title.
        Flickable {
            objectName: "cardTypeBar"
            visible: share.books.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            contentWidth: chipRow.width + 32
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: chipRow
                x: 16
                y: 6
                spacing: 8
                Repeater {
                    model: share.books.length > 0 ? [{ title: AppLocalizations.of.tr("settingsStatsShareRecapChip") }].concat(share.books) : []
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        readonly property bool selected: share.currentPage === index
                        objectName: "shareChip" + index
                        width: Math.min(180, chipText.implicitWidth) + 28
                        height: 34
                        radius: 17
                        color: selected ? "#D4A574" : "#1A1714"
                        border.width: selected ? 0 : 1
                        border.color: "#1FEDEAE3"
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            width: Math.min(180, implicitWidth)
                            text: modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: parent.selected ? "#1A1510" : "#EDEAE3"
                            font: AppTheme.font(AppTheme.sansFamily, 13, 500)
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: pages.setCurrentIndex(index)
                        }
                    }
                }
            }
        }

        SwipeView {
            id: pages
            objectName: "sharePages"
            visible: !share.loading && share.error === ""
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            currentIndex: share.currentPage
            onCurrentIndexChanged: {
                share.currentPage = currentIndex
                screen.refreshCard()
            }
            onCountChanged: screen.refreshCard()
            Repeater {
                model: share.pageCount
                delegate: Flickable {
                    id: pageItem
                    required property int index
                    readonly property Item card: loader.item
                    onCardChanged: screen.refreshCard()
                    contentWidth: width
                    contentHeight: Math.max(height, holder.height + 32)
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Item {
                        id: holder
                        readonly property real fit: loader.item ? Math.min(1, (pageItem.width - 32) / loader.item.width) : 1
                        width: loader.item ? loader.item.width * fit : 358
                        height: loader.item ? loader.item.height * fit : 380
                        x: (pageItem.width - width) / 2
                        y: Math.max(16, (pageItem.height - height) / 2)
                        Loader {
                            id: loader
                            transformOrigin: Item.TopLeft
                            scale: holder.fit
                            sourceComponent: pageItem.index === 0 ? recapCard : novelCard
                            property int page: pageItem.index
                        }
                    }
                }
            }
        }

        Button {
            id: shareButton
            objectName: "shareImageButton"
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.preferredHeight: 52
            topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
            enabled: !screen.busy
            onClicked: screen.sendCard()
            background: Rectangle { radius: 14; color: "#D4A574"; opacity: shareButton.enabled ? 1 : 0.7 }
            contentItem: RowLayout {
                spacing: 10
                Item { Layout.fillWidth: true }
                // In the label's dark colour: an accent ring would vanish on the accent button.
                AccentSpinner {
                    objectName: "sharePreparingRing"
                    visible: screen.busy
                    color: "#1A1510"
                    strokeWidth: 2
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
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

    Component {
        id: recapCard
        StatsShareCard { cardData: share.recap }
    }
    Component {
        id: novelCard
        Item {
            id: slot
            readonly property int page: parent ? parent.page : 0
            property var state: page > 0 ? share.novelCard(page) : ({})
            readonly property bool coverSettled: card.visible ? card.coverSettled : true
            Connections {
                target: share
                function onNovelCardChanged(changed) { if (changed === slot.page) slot.state = share.novelCard(slot.page) }
            }
            width: 358
            height: card.visible ? card.height : 380
            StyledBusyIndicator { anchors.centerIn: parent; visible: slot.state.state === "loading"; running: visible }
            NovelShareCard { id: card; visible: slot.state.state === "ready"; cardData: slot.state }
        }
    }
}
