import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Reader.Screen
import Velmora.Reader.Surfaces
import Velmora.Tts

// The full-screen player over the reader: header with close and lock, the cover, the chapter heading, the
// spoken paragraphs with the word being spoken, progress, quick actions and transport. It slides up over
// 280 ms and back over 320 ms; a downward fling on the header or the cover closes it; locked, it takes no input
// and refuses to close until the lock is held. Shown inside the desktop side strip, its close and lock buttons
// stand in the strip instead of the header.
Popup {
    id: player
    objectName: "ttsPlayerScreen"
    Material.accent: player.colors.accent
    // The reader screen's controller: colours, preferences, typography, chapters.
    property var controller: null
    readonly property var colors: controller ? controller.colors : ({ bg: "#fbf7f0", text: "#2b2622", accent: "#b5793e", divider: "#ddd", surface: "#f1ebe1", textSecondary: "#6b6259" })
    readonly property var prefs: controller ? controller.prefs : ({})
    // The desktop side strip the player was opened in (its buttons go there), or null.
    property var strip: null
    // The cover of what is read, as the bar had it when the player opened; kept while speech moves on.
    property string coverAddress: TtsPlayback.coverUrl
    readonly property bool inStrip: strip !== null && strip !== undefined
    readonly property bool eink: prefs.theme === "eink" || AppColors.eink
    readonly property bool reducedMotion: eink || UiSwitches.animationsDisabled
    readonly property bool screenReader: controller ? controller.screenReader === true : false
    readonly property bool wordHighlight: prefs.ttsWordHighlight !== false && !eink && !screenReader
    readonly property bool followWords: !screenReader
    property bool locked: false
    // The environment's text scale: how far the system's font resolution enlarges text beyond the standard
    // 96 dots per inch. The player's texts follow it up to 1.3, so its fixed layout keeps its words on screen.
    property real environmentTextScale: Screen.logicalPixelDensity * 25.4 / 96
    readonly property real textScale: TtsPlayback.playerTextScale(environmentTextScale)
    readonly property var layoutInfo: TtsPlayback.playerLayout(width, height)
    readonly property bool wide: layoutInfo.wide

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    readonly property real captionInset: UiSwitches.windowTopInset
    y: captionInset
    width: parent ? parent.width : 420
    height: parent ? parent.height - captionInset : 820
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: locked ? Popup.NoAutoClose : Popup.CloseOnEscape
    enter: Transition {
        NumberAnimation { property: "y"; from: player.height; to: player.captionInset; duration: player.reducedMotion ? 0 : 280; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; from: player.captionInset; to: player.height; duration: player.reducedMotion ? 0 : 320; easing.type: Easing.InCubic }
    }
    background: Rectangle { color: player.colors.bg }
    onOpened: TtsPlayback.setWordFollower(true)
    onClosed: {
        if (steppedAside)
            return
        TtsPlayback.setWordFollower(false)
        player.destroy()
    }
    // Speech that stops (a sleep timer running out, say) leaves the player where it is, idle and as locked as it
    // was: only its close button, a downward fling or the controls sheet's Stop close it.
    // A page opened from the player (the system voices, the offline voices, the cast) comes above it: the player
    // steps aside while that page is up and comes back as it was once the reader shows again.
    property bool steppedAside: false
    property string openedOn: ""
    Component.onCompleted: openedOn = Navigation.currentLocation
    Connections {
        target: Navigation
        function onCurrentLocationChanged() {
            if (Navigation.currentLocation !== player.openedOn) {
                if (!player.steppedAside && (player.opened || player.visible)) {
                    player.steppedAside = true
                    player.close()
                }
            } else if (player.steppedAside) {
                player.steppedAside = false
                player.open()
            }
        }
    }

    function faded(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function closePlayer() { if (!locked) close() }

    // A vertical drag that ends faster than 250 px/s downward closes the player.
    component DismissDrag: MouseArea {
        property real startY: 0
        property real startTime: 0
        property real lastY: 0
        property real lastTime: 0
        property real velocity: 0
        preventStealing: false
        propagateComposedEvents: true
        onPressed: (mouse) => { startY = lastY = mouse.y; startTime = lastTime = Date.now(); velocity = 0 }
        onPositionChanged: (mouse) => {
            const now = Date.now()
            if (now > lastTime)
                velocity = (mouse.y - lastY) / ((now - lastTime) / 1000)
            lastY = mouse.y
            lastTime = now
        }
        onReleased: (mouse) => {
            if (TtsPlayback.closesOnFling(velocity) && mouse.y - startY > 8)
                player.closePlayer()
            mouse.accepted = false
        }
    }

    contentItem: Item {
        id: content

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header: handle, close, the NOW LISTENING line and title, lock.
            Item {
                objectName: "ttsPlayerHeader"
                Layout.fillWidth: true
                Layout.preferredHeight: 72
                DismissDrag { anchors.fill: parent }
                Rectangle {
                    width: 36; height: 4; radius: 2
                    y: 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: player.eink ? player.colors.text : player.faded(player.colors.text, 0.25)
                }
                // The reader's clock at the trailing edge of the top band (not in the side strip).
                ReaderClockBattery {
                    objectName: "ttsPlayerClock"
                    visible: !player.inStrip
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    y: 2
                    colors: player.colors
                    showPercent: player.prefs.showBatteryPercent === true
                    textOpacity: 0.45
                    fontSize: 12 * player.textScale
                }
                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    y: 16
                    height: 48
                    Item { visible: player.inStrip; implicitWidth: 8 }
                    TtsIconButton {
                        objectName: "ttsPlayerClose"
                        visible: !player.inStrip
                        icon: "keyboard_arrow_down"; iconSize: 30
                        color: player.colors.text
                        label: AppLocalizations.of.tr("commonClose")
                        onTapped: player.closePlayer()
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            objectName: "ttsPlayerNowListening"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: AppLocalizations.of.tr(player.locked ? "ttsPlayerUnlockHint" : "ttsPlayerNowListening")
                            color: player.colors.accent
                            font.pixelSize: 11 * player.textScale
                            font.letterSpacing: AppTheme.tracking(1.4, text)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: TtsPlayback.novelTitle.length > 0
                            horizontalAlignment: Text.AlignHCenter
                            text: TtsPlayback.novelTitle
                            textFormat: Text.PlainText
                            color: player.colors.text
                            font.pixelSize: 14 * player.textScale
                            elide: Text.ElideRight
                        }
                    }
                    TtsIconButton {
                        id: lockButton
                        objectName: "ttsPlayerLock"
                        visible: !player.inStrip
                        icon: player.locked ? "lock" : "lock_open"
                        color: player.locked ? player.colors.accent : player.colors.text
                        label: AppLocalizations.of.tr("ttsPlayerLock")
                        onTapped: player.locked = true
                    }
                    Item { visible: player.inStrip; implicitWidth: 8 }
                }
            }

            // Narrow: the cover under the header (from a height of 600).
            Item {
                Layout.fillWidth: true
                visible: !player.wide && player.layoutInfo.coverHeight > 0
                Layout.preferredHeight: visible ? player.layoutInfo.coverHeight + 16 : 0
                TtsCoverArt {
                    address: player.coverAddress
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: player.layoutInfo.coverHeight
                    accent: player.colors.accent
                    eink: player.eink
                    reducedMotion: player.reducedMotion
                }
                DismissDrag { anchors.fill: parent }
            }

            Loader {
                Layout.fillWidth: true
                active: !player.wide
                visible: active
                sourceComponent: heading
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                // Wide: the side column with the cover, heading and controls, centred vertically.
                Flickable {
                    id: side
                    visible: player.wide
                    Layout.preferredWidth: player.wide ? player.layoutInfo.sideWidth : 0
                    Layout.fillHeight: true
                    contentHeight: Math.max(height, sideColumn.implicitHeight)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: sideColumn
                        width: side.width
                        y: Math.max(0, (side.height - implicitHeight) / 2)
                        spacing: 8
                        readonly property real coverHeight: TtsPlayback.sideCoverHeight(side.height)
                        Item {
                            width: parent.width
                            visible: sideColumn.coverHeight > 0
                            height: visible ? sideColumn.coverHeight + 8 : 0
                            TtsCoverArt {
                                address: player.coverAddress
                                anchors.horizontalCenter: parent.horizontalCenter
                                height: sideColumn.coverHeight
                                accent: player.colors.accent
                                eink: player.eink
                                reducedMotion: player.reducedMotion
                            }
                        }
                        Loader { width: parent.width; active: player.wide; sourceComponent: heading }
                        Loader { width: parent.width; active: player.wide; sourceComponent: controls }
                    }
                }

                TtsParagraphList {
                    id: paragraphs
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    colors: player.colors
                    fontFamily: player.prefs.fontFamily || "Newsreader"
                    fontSize: (player.controller ? player.controller.surfaces.typography.fontSize : 20) * player.textScale
                    lineHeight: player.controller ? player.controller.surfaces.typography.lineHeight : 1.6
                    eink: player.eink
                    reducedMotion: player.reducedMotion
                    wordHighlight: player.wordHighlight
                    followWords: player.followWords
                }
            }

            Loader {
                Layout.fillWidth: true
                active: !player.wide
                visible: active
                sourceComponent: controls
            }
        }

        // While locked a layer swallows every tap, wheel and hover.
        MouseArea {
            objectName: "ttsPlayerLockLayer"
            anchors.fill: parent
            visible: player.locked
            enabled: visible
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    // In the side strip: the close and lock buttons in a column at the strip's top, against the right edge and
    // as wide as the strip. Close does nothing while locked; the lock is then the unlock target.
    Column {
        id: stripButtons
        objectName: "ttsPlayerStripButtons"
        parent: player.contentItem.parent
        visible: player.inStrip
        z: 10
        width: player.inStrip ? player.strip.stripWidth : 0
        x: (parent ? parent.width : 0) - width
        y: player.inStrip ? player.strip.stripTop : 0
        TtsIconButton {
            objectName: "ttsPlayerStripClose"
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: !player.locked
            icon: "keyboard_arrow_down"; iconSize: 30
            color: player.colors.text
            label: AppLocalizations.of.tr("commonClose")
            onTapped: player.closePlayer()
        }
        TtsIconButton {
            id: stripLock
            objectName: "ttsPlayerStripLock"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: player.locked ? "lock" : "lock_open"
            color: player.locked ? player.colors.accent : player.colors.text
            label: AppLocalizations.of.tr(player.locked ? "ttsPlayerUnlockHint" : "ttsPlayerLock")
            onTapped: if (!player.locked) player.locked = true
        }
    }

    // The unlock target over the lock button: a long press unlocks (a plain tap too with a screen reader).
    MouseArea {
        objectName: "ttsPlayerUnlock"
        parent: player.contentItem.parent
        visible: player.locked
        enabled: visible
        width: 48
        height: 48
        x: player.inStrip ? stripButtons.x + stripLock.x : (parent ? parent.width : 0) - 8 - width
        y: player.inStrip ? stripButtons.y + stripLock.y : 16
        z: 11
        pressAndHoldInterval: 500
        onPressAndHold: player.locked = false
        onClicked: if (player.screenReader) player.locked = false
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("ttsPlayerUnlockHint")
        Accessible.onPressAction: player.locked = false
    }

    Component {
        id: heading
        Column {
            objectName: "ttsPlayerHeading"
            width: parent ? parent.width : 0
            spacing: 4
            topPadding: 8
            bottomPadding: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width - 48
                x: 24
                visible: TtsPlayback.chapterIdx >= 0
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("communityChapterLabelUppercase", TtsPlayback.chapterIdx + 1)
                color: player.colors.accent
                font.pixelSize: 11 * player.textScale
                font.letterSpacing: AppTheme.tracking(1.2, text)
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width - 48
                x: 24
                horizontalAlignment: Text.AlignHCenter
                text: TtsPlayback.chapterTitle.length > 0 ? TtsPlayback.chapterTitle : AppLocalizations.of.tr("ttsPlayerChapterFallback")
                textFormat: Text.PlainText
                color: player.colors.text
                font.family: "Newsreader"
                font.pixelSize: 20 * player.textScale
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            // The speaker chip of character voices, when that area supplies one.
            Loader {
                objectName: "ttsSpeakerChipSlot"
                anchors.horizontalCenter: parent.horizontalCenter
                active: TtsLinks.speakerChip.toString().length > 0
                source: TtsLinks.speakerChip
                onLoaded: {
                    if (item.accent !== undefined) item.accent = Qt.binding(() => player.colors.accent)
                    if (item.textColor !== undefined) item.textColor = Qt.binding(() => player.colors.text)
                }
            }
        }
    }

    Component {
        id: controls
        Column {
            width: parent ? parent.width : 0
            spacing: 4
            bottomPadding: 12
            TtsPlayerProgress { width: parent.width; colors: player.colors; textScale: player.textScale }
            TtsQuickActions {
                width: parent.width
                colors: player.colors
                controller: player.controller
                reducedMotion: player.reducedMotion
                textScale: player.textScale
                onStopRequested: { TtsPlayback.stop(); player.close() }
                onChaptersRequested: TtsScreens.showChapterSheet(player.contentItem, player.controller)
            }
            TtsTransportRow { width: parent.width; colors: player.colors }
            TtsFailureNotice { width: parent.width; leftPadding: 16; rightPadding: 16; colors: player.colors; textScale: player.textScale }
        }
    }
}
