import QtQuick
import QtQuick.Controls
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Data
import Velmora.Reader.Screen

// "/settings/reader-prefs/gestures": everything a tap, a swipe or two fingers can do in the reader, each with a
// small looping demonstration, and a map of the tap zones as the settings have them. It changes no setting.
FloatingSubpageScaffold {
    id: page
    objectName: "readerGesturesScreen"
    property var args
    path: "/settings/reader-prefs/gestures"
    title: AppLocalizations.of.tr("readerGesturesTitle")
    backgroundColor: AppColors.background
    desktopMaxWidth: 760
    readonly property var prefs: ReaderPrefsNotifier.prefs
    readonly property bool animate: !UiSwitches.animationsDisabled && prefs.theme !== "eink"
    readonly property var demoColors: ({
        page: AppColors.surface, border: AppColors.hairline,
        lines: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38),
        accent: AppColors.accent, blocks: AppColors.border
    })

    function chipFor(value, labelOf) {
        return value === "off" || !value ? AppLocalizations.of.tr("readerGestureOffUntilPicked")
                                         : AppLocalizations.of.tr("readerGestureNowSet", labelOf(value))
    }
    function tapLabel(v) { return AppLocalizations.of.tr(GestureMotion.tapActionLabelKey(v)) }
    function swipeLabel(v) { return AppLocalizations.of.tr(GestureMotion.swipeActionLabelKey(v)) }

    Flickable {
        id: list
        anchors.fill: parent
        bottomMargin: page.contentPadding + 24
        clip: true
        contentWidth: width
        contentHeight: entries.height
        // Walked by a screen reader, each entry is a stop read as one; the map's two views stay stops of their own.
        Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(entries.children, ["ZoneMap"])
        // Inset from the window's sides, so that on a narrow window nothing touches its edges.
        Column {
            id: entries
            x: 20
            width: list.width - 40
            Text {
                textFormat: Text.PlainText
                width: entries.width
                topPadding: 16
                bottomPadding: 16
                text: AppLocalizations.of.tr("readerGesturesIntro")
                color: AppColors.text
                font.family: AppTheme.serifFamily
                font.italic: true
                font.pixelSize: 18
                wrapMode: Text.Wrap
            }
            ZoneMap { width: entries.width }
            Section { text: AppLocalizations.of.tr("readerGesturesSectionPages") }
            GestureRow { kind: "tapEdge"; title: "readerGestureTapEdgeTitle"; body: "readerGestureTapEdgeBody" }
            GestureRow { kind: "swipe"; title: "readerGestureSwipeTitle"; body: "readerGestureSwipeBody" }
            Section { text: AppLocalizations.of.tr("readerGesturesSectionScroll") }
            GestureRow { kind: "tapBottom"; title: "readerGestureTapBottomTitle"; body: "readerGestureTapBottomBody" }
            GestureRow {
                kind: "swipeSideways"; title: "readerGestureSwipeSidewaysTitle"; body: "readerGestureSwipeSidewaysBody"
                chip: page.prefs.swipeChapterNav === false ? AppLocalizations.of.tr("readerTwoFingerOff") : ""
            }
            GestureRow { kind: "pullPastEnd"; title: "readerGesturePullTitle"; body: "readerGesturePullBody" }
            Section { text: AppLocalizations.of.tr("readerGesturesSectionMenus") }
            GestureRow { kind: "tapMiddle"; title: "readerGestureTapMiddleTitle"; body: "readerGestureTapMiddleBody" }
            GestureRow { kind: "longPress"; title: "readerGestureHoldButtonTitle"; body: "readerGestureHoldButtonBody" }
            Section { text: AppLocalizations.of.tr("readerGesturesSectionText") }
            GestureRow { kind: "longPress"; title: "readerGestureLongPressTitle"; body: "readerGestureLongPressBody" }
            GestureRow { kind: "doubleTap"; title: "readerGestureDoubleTapTitle"; body: "readerGestureDoubleTapBody" }
            GestureRow { kind: "image"; title: "readerGestureImageTitle"; body: "readerGestureImageBody" }
            Section { text: AppLocalizations.of.tr("readerGesturesSectionTwoFingers") }
            GestureRow {
                kind: "pinch"; title: "readerGesturePinchTitle"; body: "readerGesturePinchBody"
                chip: page.prefs.pinchFontSize === false ? AppLocalizations.of.tr("readerTwoFingerOff") : ""
            }
            GestureRow {
                objectName: "twoTapRow"
                kind: "twoFingerTap"; title: "readerGestureTwoTapTitle"; body: "readerGestureTwoTapBody"
                chip: page.chipFor(page.prefs.twoFingerTapAction, page.tapLabel)
            }
            GestureRow {
                kind: "twoFingerSwipe"; title: "readerGestureTwoSwipeTitle"; body: "readerGestureTwoSwipeBody"
                chip: page.chipFor(page.prefs.twoFingerSwipeAction, page.swipeLabel)
            }
            Section { text: AppLocalizations.of.tr("readerGesturesSectionListening") }
            GestureRow { kind: "ttsTap"; title: "readerGestureTtsTapTitle"; body: "readerGestureTtsTapBody"; last: true }
            Rectangle {
                width: entries.width
                height: footer.implicitHeight + 32
                radius: 16
                color: AppColors.surface
                border.width: 1
                border.color: AppColors.hairline
                Column {
                    id: footer
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: AppLocalizations.of.tr("readerGesturesFooterTitle")
                        color: AppColors.text
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 18
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: AppLocalizations.of.tr("readerGesturesFooterBody")
                        color: AppColors.textSecondary
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    component Section: Text {
        textFormat: Text.PlainText
        width: entries.width
        topPadding: 22
        bottomPadding: 6
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: AppTheme.tracking(1, text)
        font.capitalization: Font.AllUppercase
        color: AppColors.textSecondary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component GestureRow: Item {
        id: row
        property string kind
        property string title
        property string body
        property string chip
        property bool last: false
        width: entries.width
        height: Math.max(64, texts.implicitHeight) + 20
        Accessible.role: Accessible.StaticText
        Accessible.name: AppLocalizations.of.tr(title) + ". " + AppLocalizations.of.tr(body) + (chip.length > 0 ? ". " + chip : "")
        GestureDemo {
            id: demo
            x: 0
            y: 10
            width: 52
            height: 64
            kind: row.kind
            pageColor: page.demoColors.page
            borderColor: page.demoColors.border
            linesColor: page.demoColors.lines
            accentColor: page.demoColors.accent
            blocksColor: page.demoColors.blocks
            Accessible.ignored: true
            t: stillTime
            // Turned on, the loop goes on from the still frame to the end, then repeats whole every 3 s. It steps
            // on the ambient beat and holds while nobody is there: at the display's rate each of its frames drew
            // the whole window for a hand a few pixels across.
            AmbientTime {
                running: page.animate && page.visible
                onRunningChanged: if (!running) { seconds = 0; demo.t = demo.stillTime }
                onSecondsChanged: {
                    const first = (1 - demo.stillTime) * 3
                    demo.t = seconds < first ? demo.stillTime + seconds / 3 : ((seconds - first) / 3) % 1
                }
            }
        }
        Column {
            id: texts
            x: 52 + 16
            y: 10
            width: row.width - x
            spacing: 3
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr(row.title)
                color: AppColors.text
                font.pixelSize: 15
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr(row.body)
                color: AppColors.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Rectangle {
                objectName: "gestureChip"
                visible: row.chip.length > 0
                width: chipText.implicitWidth + 16
                height: 22
                radius: 11
                color: "transparent"
                border.width: 1
                border.color: AppColors.accent
                Text {
                    textFormat: Text.PlainText
                    id: chipText
                    anchors.centerIn: parent
                    text: row.chip
                    color: AppColors.accentInk
                    font.pixelSize: 11
                }
            }
        }
        Rectangle {
            visible: !row.last
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppColors.hairline
        }
    }

    // The tap zones of the reader as the settings have them, a finger tapping each in turn.
    component ZoneMap: Column {
        id: map
        objectName: "gestureZoneMap"
        property bool pages: page.prefs.scrollMode === "paginated"
        property int cycle: 0
        property real loopT: 0
        readonly property var zones: GestureMotion.zones(page.prefs.tapZoneMode || "bottomOnly", pages,
                                                         page.prefs.toolbarTapCount || 1)
        readonly property int current: zones.length > 0 ? cycle % zones.length : 0
        spacing: 10
        Component.onCompleted: pages = page.prefs.scrollMode === "paginated"

        // A tap every 2 s, on the ambient beat like the demonstrations, held while nobody is there.
        AmbientTime {
            running: page.animate && page.visible
            onSecondsChanged: {
                map.loopT = (seconds / 2) % 1
                map.cycle = Math.floor(seconds / 2)
            }
        }

        Row {
            width: map.width
            height: 36
            Repeater {
                model: [{ label: "readerGesturesMapPages", pages: true }, { label: "readerGesturesMapScroll", pages: false }]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool selected: map.pages === modelData.pages
                    width: map.width / 2
                    height: 36
                    radius: 10
                    color: selected ? AppColors.surfaceRaised : "transparent"
                    Behavior on color { ColorAnimation { duration: 160 } }
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr(modelData.label)
                    Accessible.checked: selected
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr(parent.modelData.label)
                        color: parent.selected ? AppColors.text : AppColors.textSecondary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    TapHandler {
                        onTapped: {
                            map.pages = parent.modelData.pages
                            map.cycle = 0
                            if (loop.running)
                                loop.restart()
                        }
                    }
                }
            }
        }

        Rectangle {
            id: board
            width: map.width
            height: width / 1.9
            radius: 16
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.hairline
            clip: true
            Accessible.ignored: true
            Text {
                textFormat: Text.PlainText
                x: 14; y: 12
                width: parent.width - 28
                text: "It is a truth universally acknowledged, that a single man in possession of a good fortune, must be in want of a wife. However little known the feelings or views of such a man may be on his first entering a neighbourhood, this truth is so well fixed in the minds of the surrounding families, that he is considered the rightful property of some one or other of their daughters."
                font.family: AppTheme.serifFamily
                font.pixelSize: 13
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.6)
                wrapMode: Text.Wrap
                color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38 * 0.6)
            }
            Repeater {
                model: map.zones
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    readonly property real h: page.animate && index === map.current
                        ? GestureMotion.track([[0, 0], [0.1, 1], [0.5, 1], [0.8, 0]], map.loopT) : 0
                    objectName: "zone-" + modelData.labelKey
                    x: modelData.left * board.width
                    y: modelData.top * board.height
                    width: (modelData.right - modelData.left) * board.width
                    height: (modelData.bottom - modelData.top) * board.height
                    color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.06 + 0.14 * h)
                    border.width: 0.5
                    border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.28)
                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 8, chipRow.implicitWidth + 16)
                        height: chipRow.implicitHeight + 8
                        radius: height / 2
                        color: AppColors.surface
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            AppIcon {
                                visible: modelData.icon.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                name: modelData.icon
                                size: 15
                                color: AppColors.accent
                            }
                            Text {
                                objectName: "zoneLabel"
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, board.width * (modelData.right - modelData.left) - 40)
                                text: AppLocalizations.of.tr(modelData.labelKey)
                                color: AppColors.text
                                font.pointSize: 11.5 * 0.75 // 11.5 logical pixels at 96 dpi
                                font.weight: Font.DemiBold
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
            // The finger over the zone being tapped.
            Item {
                id: finger
                objectName: "zoneFinger"
                visible: page.animate && map.zones.length > 0
                readonly property var zone: map.zones.length > 0 ? map.zones[map.current] : null
                readonly property real zw: zone ? (zone.right - zone.left) * board.width : 0
                readonly property real zh: zone ? (zone.bottom - zone.top) * board.height : 0
                readonly property real cx: zone ? zone.left * board.width + zw / 2 + (zh >= 76 ? 0 : 0.3 * zw) : 0
                readonly property real cy: zone ? zone.top * board.height + zh / 2 + (zh >= 76 ? 24 : 0) : 0
                Rectangle {
                    x: finger.cx - 11; y: finger.cy - 11
                    width: 22; height: 22; radius: 11
                    color: "transparent"
                    border.width: 2
                    border.color: AppColors.accent
                    scale: 0.85 * GestureMotion.rippleScale(map.loopT)
                    opacity: GestureMotion.rippleOpacity(map.loopT)
                }
                Rectangle {
                    x: finger.cx - 11; y: finger.cy - 11
                    width: 22; height: 22; radius: 11
                    color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.92 * GestureMotion.tapOpacity(map.loopT))
                    scale: GestureMotion.tapScale(map.loopT)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "zonesOffNote"
            visible: (page.prefs.tapZoneMode || "") === "off"
            width: map.width
            text: AppLocalizations.of.tr("readerGesturesZonesOff")
            color: AppColors.textSecondary
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
}
