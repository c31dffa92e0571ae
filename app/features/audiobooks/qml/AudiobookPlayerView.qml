import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Audiobooks

// The player of the loaded book: top bar, cover, title block, the current chapter's scrubber, the quick
// actions (speed, sleep timer), the transport row and the chapter list, in one column on narrow windows and
// as a panel beside the chapter list on wide ones. Dragging the top bar (or the narrow cover) down fast
// closes the screen.
Item {
    id: view
    objectName: "audiobookPlayerView"
    property AudiobookPlayerModel player
    readonly property var colors: player.colors
    readonly property var lay: { player.chapterCount; return player.layoutFor(width, height) }
    readonly property bool wide: lay.wide

    function tr(key) { return AppLocalizations.of.tr(key) }
    // The popups live in the window's overlay, above every screen: they close when this view is hidden or goes
    // (a screen left while its popup is open, by a link handed over or a shortcut), never staying over the next.
    property var openPopups: []
    function showPopup(anchor, component) {
        const popup = component.createObject(Overlay.overlay, { anchorItem: anchor })
        openPopups.push(popup)
        popup.closed.connect(function() {
            openPopups = openPopups.filter(function(p) { return p !== popup })
            popup.destroy()
        })
        popup.open()
    }
    function closePopups() {
        for (const popup of openPopups.slice())
            popup.close()
    }
    onVisibleChanged: if (!visible) closePopups()
    Component.onDestruction: closePopups()

    component DismissDrag: Item {
        id: drag
        default property alias content: holder.data
        Item { id: holder; anchors.fill: parent }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: if (!active && view.player.dragDismisses(centroid.velocity.y)) view.player.closeScreen()
        }
    }

    component TopBar: DismissDrag {
        implicitHeight: 64
        RowLayout {
            anchors.fill: parent
            anchors.topMargin: 16
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 0
            AudiobookIconButton {
                objectName: "audiobookCloseButton"
                icon: "keyboard_arrow_down"
                iconSize: 30
                color: view.colors.text
                label: view.tr("commonClose")
                onTapped: view.player.closeScreen()
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: view.tr("ttsPlayerNowListening")
                    font: AppTheme.font(AppTheme.sansFamily, 12, 600, AppTheme.tracking(1.4, text))
                    color: view.colors.accent
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: view.player.title
                    font: AppTheme.font(AppTheme.sansFamily, 13)
                    color: view.colors.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Item { implicitWidth: 48; implicitHeight: 48 }
        }
    }

    component TitleBlock: Column {
        spacing: 0
        leftPadding: 24
        rightPadding: 24
        Text {
            textFormat: Text.PlainText
            visible: view.player.chapterCount > 1
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("readerChapterCaption", view.player.chapterIdx + 1)
            font: AppTheme.font(AppTheme.sansFamily, 12, 600, AppTheme.tracking(1.4, text))
            color: view.colors.accent
        }
        Item { width: 1; height: 4 }
        Text {
            textFormat: Text.PlainText
            objectName: "audiobookHeading"
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            text: view.player.heading
            font: AppTheme.font(AppTheme.serifFamily, 24, 600, AppTheme.tracking(-0.3, text))
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.2)
            color: view.colors.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            visible: view.player.author.length > 0
            topPadding: 2
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            text: view.player.author
            font: AppTheme.font(AppTheme.sansFamily, 13)
            color: view.colors.textSecondary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            objectName: "audiobookFetchStatus"
            visible: view.player.fetchLabel.length > 0
            topPadding: 6
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            text: view.player.fetchLabel
            font: AppTheme.font(AppTheme.sansFamily, 11.5)
            color: Qt.rgba(view.colors.textSecondary.r, view.colors.textSecondary.g, view.colors.textSecondary.b, 0.8)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    component Scrubber: Column {
        id: scrub
        property real dragValue: -1
        readonly property real span: view.player.chapterLengthMs
        readonly property real shown: dragValue >= 0 ? dragValue
                                      : Math.max(0, Math.min(span, view.player.positionMs - view.player.chapterStartMs))
        leftPadding: 16
        rightPadding: 16
        Slider {
            id: slider
            objectName: "audiobookScrubber"
            // A click seeks and leaves the keyboard with the screen: a focused slider would take the arrows
            // (and their Ctrl chords) from the player's own keys.
            focusPolicy: Qt.NoFocus
            width: scrub.width - 32
            from: 0
            to: scrub.span
            value: scrub.shown
            topPadding: 8
            bottomPadding: 8
            Material.accent: view.colors.accent
            onMoved: scrub.dragValue = value
            onPressedChanged: {
                if (!pressed && scrub.dragValue >= 0) {
                    const target = scrub.dragValue
                    scrub.dragValue = -1
                    view.player.seekInChapter(Math.round(target))
                }
            }
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - 1
                width: slider.availableWidth
                height: 2
                radius: 1
                color: Qt.rgba(view.colors.text.r, view.colors.text.g, view.colors.text.b, 0.14)
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 1
                    color: view.colors.accent
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 10
                height: 10
                radius: 5
                color: view.colors.accent
                // The touch halo around the held thumb.
                Rectangle {
                    objectName: "audiobookScrubberHalo"
                    anchors.centerIn: parent
                    z: -1
                    visible: slider.pressed
                    width: 36
                    height: 36
                    radius: 18
                    color: Qt.rgba(view.colors.accent.r, view.colors.accent.g, view.colors.accent.b, 0.14)
                }
            }
            Accessible.name: view.player.formatDuration(scrub.shown) + " / " + view.player.formatDuration(scrub.span)
        }
        Item {
            width: scrub.width - 32
            height: 18
            Text {
                textFormat: Text.PlainText
                objectName: "audiobookElapsed"
                text: view.player.formatDuration(Math.round(scrub.shown))
                font: AppTheme.font(AppTheme.sansFamily, 12)
                color: view.colors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.right: parent.right
                text: "-" + view.player.formatDuration(scrub.span - Math.round(scrub.shown))
                font: AppTheme.font(AppTheme.sansFamily, 12)
                color: view.colors.textSecondary
            }
        }
    }

    component QuickActions: Row {
        id: quick
        leftPadding: 8
        rightPadding: 8
        readonly property real tile: (width - 16) / 2
        AudiobookQuickAction {
            objectName: "audiobookSpeedAction"
            width: quick.tile
            colors: view.colors
            icon: "speed"
            label: view.player.speedLabel
            spokenLabel: view.tr("settingsTtsSectionSpeed") + " " + view.player.speedLabel
            active: view.player.speedActive
            onTapped: (tile) => view.showPopup(tile, speedPopup)
        }
        AudiobookQuickAction {
            objectName: "audiobookSleepAction"
            width: quick.tile
            colors: view.colors
            timerIcon: true
            label: view.player.sleepLabel
            spokenLabel: view.tr("ttsSleepTimer")
            active: view.player.sleepKind !== AudiobookPlayerModel.SleepNone
            onTapped: (tile) => view.showPopup(tile, timerPopup)
        }
    }

    component Transport: Item {
        id: transport
        implicitHeight: 80
        readonly property color side: Qt.rgba(view.colors.text.r, view.colors.text.g, view.colors.text.b, 0.88)
        readonly property bool lastChapter: view.player.chapterIdx >= view.player.chapterCount - 1
        // The play symbol contrasts with the accent circle.
        readonly property bool accentDark: view.colors.accent.hslLightness < 0.5
        readonly property bool bgLighter: view.colors.bg.hslLightness > view.colors.text.hslLightness
        readonly property color onAccent: accentDark === bgLighter ? view.colors.bg : view.colors.text
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            AudiobookIconButton {
                icon: "skip_previous"
                color: transport.side
                label: view.tr("readerPreviousChapter")
                onTapped: view.player.previousChapter()
            }
            Item { Layout.fillWidth: true }
            AudiobookIconButton {
                icon: "replay_30"
                color: transport.side
                label: view.tr("audiobookBack30")
                onTapped: view.player.seekBy(-30000)
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "audiobookPlayButton"
                implicitWidth: 76
                implicitHeight: 76
                radius: 38
                color: view.colors.accent
                AppIcon {
                    anchors.centerIn: parent
                    name: view.player.playing ? "pause" : "play_arrow"
                    size: 40
                    color: transport.onAccent
                }
                StyledBusyIndicator {
                    anchors.centerIn: parent
                    width: 68
                    height: 68
                    visible: view.player.playing && view.player.buffering
                    running: visible
                    Material.accent: Qt.rgba(transport.onAccent.r, transport.onAccent.g, transport.onAccent.b, 0.7)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.player.togglePlay()
                }
                Accessible.role: Accessible.Button
                Accessible.name: view.tr(view.player.playing ? "ttsControlPause" : "ttsControlResume")
                Accessible.onPressAction: view.player.togglePlay()
            }
            Item { Layout.fillWidth: true }
            AudiobookIconButton {
                icon: "forward_30"
                color: transport.side
                label: view.tr("audiobookForward30")
                onTapped: view.player.seekBy(30000)
            }
            Item { Layout.fillWidth: true }
            AudiobookIconButton {
                objectName: "audiobookNextChapter"
                icon: "skip_next"
                enabled: !transport.lastChapter
                color: enabled ? transport.side
                               : Qt.rgba(view.colors.text.r, view.colors.text.g, view.colors.text.b, 0.25)
                label: view.tr("readerNextChapter")
                onTapped: view.player.nextChapter()
            }
        }
    }

    component Controls: Column {
        spacing: 0
        Scrubber { width: parent.width }
        QuickActions { width: parent.width }
        Item { width: 1; height: 4 }
        Transport { width: parent.width }
        Item { width: 1; height: 8 }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: view.wide ? wideLayout : narrowLayout
    }

    Component {
        id: narrowLayout
        ColumnLayout {
            spacing: 0
            TopBar { Layout.fillWidth: true }
            DismissDrag {
                visible: view.lay.coverSide > 0
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.bottomMargin: 16
                implicitWidth: view.lay.coverSide
                implicitHeight: view.lay.coverSide
                AudiobookCover {
                    objectName: "audiobookCover"
                    anchors.fill: parent
                    source: view.player.coverUrl
                    accent: view.colors.accent
                    eink: view.player.eink
                }
            }
            TitleBlock { Layout.fillWidth: true }
            Item { implicitHeight: 8 }
            AudiobookChapterList {
                visible: view.lay.chapterList
                Layout.fillWidth: true
                Layout.fillHeight: true
                player: view.player
            }
            Item { visible: !view.lay.chapterList; Layout.fillHeight: true }
            Controls { Layout.fillWidth: true }
        }
    }

    Component {
        id: wideLayout
        ColumnLayout {
            spacing: 0
            TopBar { Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                Flickable {
                    id: panel
                    objectName: "audiobookPanel"
                    Layout.preferredWidth: view.lay.panelWidth
                    Layout.fillHeight: true
                    contentWidth: width
                    contentHeight: Math.max(height, panelColumn.implicitHeight)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: panelColumn
                        width: panel.width
                        y: Math.max(0, (panel.height - implicitHeight) / 2)
                        AudiobookCover {
                            objectName: "audiobookCover"
                            visible: view.lay.coverSide > 0
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: view.lay.coverSide
                            height: view.lay.coverSide
                            source: view.player.coverUrl
                            accent: view.colors.accent
                            eink: view.player.eink
                        }
                        Item { visible: view.lay.coverSide > 0; width: 1; height: 16 }
                        TitleBlock { width: parent.width }
                        Item { width: 1; height: 12 }
                        Controls { width: parent.width }
                    }
                }
                AudiobookChapterList {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    player: view.player
                }
            }
        }
    }

    Component {
        id: speedPopup
        AudiobookPopup {
            player: view.player
            AudiobookSpeedPopup { player: view.player }
        }
    }
    Component {
        id: timerPopup
        AudiobookPopup {
            player: view.player
            AudiobookTimerPopup { player: view.player }
        }
    }
}
