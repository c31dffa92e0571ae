import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Reader.Comic

// The full-screen comic reader: a sliding pager of sheets (single pages or spreads), the page-curl stage or a
// vertical strip, with the top and bottom bars, the chapters list and the missing-pages view. Every rule lives
// in the controller.
FocusScope {
    id: screen
    objectName: "comicReaderScreen"
    property var args
    property ComicReaderController controller: ComicReaderController {
        eink: AppColors.eink
        reduceMotion: UiSwitches.animationsDisabled
    }
    readonly property bool paged: controller.ready && !controller.vertical
    focus: true

    onArgsChanged: {
        if (args)
            controller.open(args)
        controller.setAppState(appStateName(Qt.application.state))
        forceActiveFocus()
    }
    Component.onDestruction: controller.close()
    Connections {
        target: Qt.application
        function onStateChanged() { screen.controller.setAppState(screen.appStateName(Qt.application.state)) }
    }
    function appStateName(state) {
        switch (state) {
        case Qt.ApplicationActive: return "resumed"
        case Qt.ApplicationHidden: return "hidden"
        case Qt.ApplicationSuspended: return "paused"
        default: return "inactive"
        }
    }

    Keys.onPressed: (event) => {
        if (screen.controller.handleKey(event.key, event.modifiers, event.isAutoRepeat))
            event.accepted = true
    }

    // The host of the page paints it black: the reader draws no black of its own, so that no pixel under the
    // sheets, beside the strip's column or through a page's transparent parts is filled twice a frame, a cost a
    // software rasteriser pays in full.
    readonly property color pageBackdrop: "black"

    // ---- the paged surface ----
    ListView {
        id: pager
        objectName: "comicPager"
        anchors.fill: parent
        visible: screen.paged && !screen.controller.curlStyle
        orientation: ListView.Horizontal
        layoutDirection: screen.controller.rtl ? Qt.RightToLeft : Qt.LeftToRight
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: screen.controller.instant ? 0 : 240
        boundsBehavior: Flickable.StopAtBounds
        interactive: !screen.controller.zoomed
        cacheBuffer: width * 2
        model: pager.visible ? screen.controller.sheetCount : 0
        // Only a swipe reports a sheet; every other change comes from the controller (pagerTo).
        onCurrentIndexChanged: if (visible && currentIndex >= 0 && (moving || dragging)) screen.controller.onSheet(currentIndex)
        onMovementEnded: if (visible && currentIndex >= 0) screen.controller.onSheet(currentIndex)
        // New sheets (a resize between single pages and spreads, a mode change): back to the current one.
        onCountChanged: Qt.callLater(() => {
            if (pager && pager.count > 0) {
                pager.positionViewAtIndex(screen.controller.sheetIndex, ListView.Beginning)
                pager.currentIndex = screen.controller.sheetIndex
            }
        })
        onWidthChanged: screen.controller.setSurfaceSize(width, height)
        onHeightChanged: screen.controller.setSurfaceSize(width, height)
        Component.onCompleted: screen.controller.setSurfaceSize(width, height)
        delegate: ComicZoomable {
            id: zoomable
            required property int index
            width: pager.width
            height: pager.height
            onTapped: (x, y) => screen.controller.tap(x, y, width, height)
            onZoomChanged: (z) => screen.controller.setZoomed(z)
            Connections {
                target: screen.controller
                function onChanged() { if (!screen.controller.zoomed && zoomable.zoomedIn) zoomable.reset() }
            }
            ComicSheetView {
                width: pager.width
                height: pager.height
                controller: screen.controller
                sheetIndex: zoomable.index
                hiRes: zoomable.hiRes
                mirror: screen.controller.rtl
            }
        }
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            target: null
            onWheel: (event) => {
                if (screen.controller.wheel(-event.angleDelta.x, -event.angleDelta.y, Date.now()))
                    event.accepted = true
            }
        }
    }

    // ---- the page curl ----
    // Made only while the curl is the turn style, so that sliding and the strip never lay out its sheets.
    Loader {
        id: curlStage
        anchors.fill: parent
        active: screen.paged && screen.controller.curlStyle
        sourceComponent: ComicCurlStage {
            controller: screen.controller
            // (The pager, hidden here, still reports the surface's size: both fill the screen.)
            onTapped: (x, y) => screen.controller.tap(x, y, width, height)
        }
    }

    // ---- the vertical strip ----
    ListView {
        id: strip
        objectName: "comicStrip"
        anchors.fill: parent
        visible: screen.controller.ready && screen.controller.vertical
        model: visible ? screen.controller.count : 0
        cacheBuffer: height * 1.5
        boundsBehavior: Flickable.StopAtBounds
        readonly property real pageWidth: Math.min(width, 760)
        delegate: ComicPageImage {
            id: stripPage
            required property int index
            x: (strip.width - width) / 2
            width: strip.pageWidth
            height: strip.pageWidth * screen.controller.aspectOf(index)
            controller: screen.controller
            page: index
            // The box has the manifest's shape; the picture, decoded to whole pixels, can miss it by a fraction of
            // a pixel, which fitting would leave as a bare line along an edge. Within a pixel it is stretched to
            // the box instead (fitted, it is scaled by as much); only a picture of another shape is fitted. Until
            // the picture is in, the page is stretched, as nearly every page stays: a change to or from fitting
            // decodes the picture again, so it is decided once the picture is in and held while it comes again.
            property bool fitted: false
            onStatusChanged: if (status === Image.Ready)
                                 fitted = Math.abs(implicitHeight / implicitWidth * width - height) >= 1
            fillMode: fitted ? Image.PreserveAspectFit : Image.Stretch
        }
        // The page follows every scroll, except while a jump to a page is on its way.
        property bool jumpPending: false
        function showPage(page) {
            jumpPending = true
            Qt.callLater(() => {
                if (!strip)
                    return
                strip.positionViewAtIndex(page, ListView.Beginning)
                strip.jumpPending = false
            })
        }
        Component.onCompleted: screen.controller.followStrip(strip)
        // A new strip width moves every page: the current one is brought back to the top.
        onPageWidthChanged: if (visible && count > 0) showPage(screen.controller.page)
        NumberAnimation on contentY { id: scrollAnim; running: false; duration: 260; easing.type: Easing.OutCubic }
        TapHandler {
            onTapped: (point) => screen.controller.tap(point.position.x, point.position.y, strip.width, strip.height)
        }
    }

    Connections {
        target: screen.controller
        function onPagerTo(sheet, animate) {
            if (!pager.visible)
                return
            if (!animate)
                pager.positionViewAtIndex(sheet, ListView.Beginning)
            pager.currentIndex = sheet
        }
        function onStripBy(viewports, animate) {
            const target = Math.max(0, Math.min(strip.contentHeight - strip.height, strip.contentY + viewports * strip.height))
            if (animate) {
                scrollAnim.from = strip.contentY
                scrollAnim.to = target
                scrollAnim.restart()
            } else {
                strip.contentY = target
            }
        }
        function onStripToPage(page) { strip.showPage(page) }
        function onChaptersRequested() { chaptersPopup.open() }
    }

    // ---- bars ----
    Rectangle {
        id: topBar
        objectName: "comicTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 52
        color: "#D9000000"
        // Faded out, the bar leaves the scene (and takes no input, and is hidden from accessibility).
        visible: screen.controller.ready && opacity > 0
        opacity: screen.controller.chromeShown ? 1 : 0
        enabled: screen.controller.chromeShown
        Behavior on opacity { enabled: !screen.controller.instant; NumberAnimation { duration: 180 } }
        Row {
            anchors.fill: parent
            anchors.rightMargin: 4
            spacing: 4
            HeaderIconButton {
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrow_back"
                color: "white"
                onTapped: screen.controller.leave()
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 48 - (chaptersButton.visible ? 48 : 0) - 48 - 16
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: screen.controller.title
                    color: "white"
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: text !== ""
                    text: screen.controller.chapterTitle
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            HeaderIconButton {
                id: chaptersButton
                objectName: "comicChaptersButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.controller.chapters.length > 0
                icon: "format_list_bulleted"
                color: "white"
                tooltip: AppLocalizations.of.tr("readerActionChapters")
                onTapped: chaptersPopup.open()
            }
            HeaderIconButton {
                id: modeButton
                objectName: "comicModeButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: screen.controller.mode === "rtl" ? "arrow_back" : screen.controller.mode === "vertical" ? "swap_vert" : "arrow_forward"
                color: "white"
                tooltip: AppLocalizations.of.tr("comicReadingDirection")
                onTapped: modeMenu.popup(modeButton, 0, modeButton.height)
            }
        }
        Menu {
            id: modeMenu
            objectName: "comicModeMenu"
            // In the reader's own dark, as its chapter list is, whatever the application's theme: the style's
            // light panel would glare over the black reader.
            Material.theme: Material.Dark
            Material.background: "#161616"
            Material.foreground: "white"
            // As wide as its longest entry (the style's fixed width cut "Right to left (manga)").
            width: {
                let widest = 200
                for (let i = 0; i < count; ++i) {
                    const entry = itemAt(i)
                    if (entry)
                        widest = Math.max(widest, entry.implicitWidth)
                }
                return Math.min(widest + leftPadding + rightPadding, screen.width - 24)
            }
            Repeater {
                model: [["ltr", "comicModeLtr"], ["rtl", "comicModeRtl"], ["vertical", "comicModeVertical"]]
                delegate: MenuItem {
                    required property var modelData
                    height: 48
                    checkable: true
                    checked: screen.controller.mode === modelData[0]
                    text: AppLocalizations.of.tr(modelData[1])
                    onTriggered: screen.controller.setMode(modelData[0])
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        objectName: "comicBottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 60
        color: "#D9000000"
        // Faded out, the bar leaves the scene (and takes no input, and is hidden from accessibility).
        visible: screen.controller.ready && opacity > 0
        opacity: screen.controller.chromeShown ? 1 : 0
        enabled: screen.controller.chromeShown
        Behavior on opacity { enabled: !screen.controller.instant; NumberAnimation { duration: 180 } }
        property real scrub: -1
        readonly property int shownPage: scrub >= 0 ? Math.round(scrub) : screen.controller.shownFirst
        Text {
            textFormat: Text.PlainText
            id: counter
            objectName: "comicPageCounter"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: sliderBox.verticalCenter
            Accessible.ignored: true
            color: "white"
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            text: (bottomBar.shownPage + 1)
                  + (bottomBar.scrub < 0 && screen.controller.shownSecond >= 0 ? "\u2013" + (screen.controller.shownSecond + 1) : "")
                  + " / " + screen.controller.count
        }
        // The slider's box: mirroring the slider itself for right-to-left reading would mirror its anchors too.
        Item {
            id: sliderBox
            anchors.left: counter.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 4
            height: 48
        }
        Slider {
            id: slider
            objectName: "comicPageSlider"
            // A click jumps and leaves the keyboard with the reader: a focused slider would take the arrows
            // and step by one page, inside a spread or against the reading direction's keys.
            focusPolicy: Qt.NoFocus
            anchors.fill: sliderBox
            visible: screen.controller.count > 1
            from: 0
            to: Math.max(1, screen.controller.count - 1)
            stepSize: 1
            snapMode: Slider.SnapAlways
            LayoutMirroring.enabled: screen.controller.rtl
            value: Math.max(0, Math.min(to, bottomBar.shownPage))
            Material.accent: "white"
            // White on a faint white track (the style's own track is its accent at a third).
            background: Rectangle {
                objectName: "comicSliderTrack"
                x: slider.leftPadding
                y: slider.topPadding + (slider.availableHeight - height) / 2
                implicitWidth: 200
                implicitHeight: 48
                width: slider.availableWidth
                height: 4
                scale: slider.mirrored ? -1 : 1
                color: Qt.rgba(1, 1, 1, 0.24)
                Rectangle {
                    objectName: "comicSliderFill"
                    width: slider.position * parent.width
                    height: 4
                    color: "white"
                }
            }
            Accessible.name: AppLocalizations.of.tr("comicPageSemantics", Math.round(value) + 1, screen.controller.count)
            onMoved: bottomBar.scrub = value
            onPressedChanged: {
                if (!pressed && bottomBar.scrub >= 0) {
                    const target = Math.round(bottomBar.scrub)
                    bottomBar.scrub = -1
                    screen.controller.jumpTo(target)
                }
            }
        }
    }

    // ---- chapters ----
    // The chapter marks, shown like every sheet: a dialog centred over the dimmed reader, in the reader's own
    // dark (the list holds at most 60 % of the window's height and scrolls beyond it).
    AdaptiveSheet {
        id: chaptersPopup
        objectName: "comicChaptersSheet"
        isScrollControlled: true
        hasBackgroundColor: true
        backgroundColor: "#161616"
        Material.theme: Material.Dark
        sheetContent: Component {
            Column {
                width: parent ? parent.width : 0
                Text {
                    id: chaptersHeader
                    textFormat: Text.PlainText
                    leftPadding: 20
                    topPadding: 16
                    bottomPadding: 8
                    text: AppLocalizations.of.tr("readerActionChapters")
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                ListView {
                    id: chapterList
                    width: parent.width
                    height: Math.min(contentHeight, Math.max(44, screen.height * 0.6 - chaptersHeader.height - 8))
                    bottomMargin: 8
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: screen.controller.chapters
                    delegate: ItemDelegate {
                        required property var modelData
                        width: chapterList.width
                        height: 44
                        onClicked: { chaptersPopup.close(); screen.controller.jumpTo(modelData.start) }
                        contentItem: Item {
                            Text {
                                textFormat: Text.PlainText
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.right: pageNo.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.title
                                elide: Text.ElideRight
                                color: modelData.current ? "white" : Qt.rgba(1, 1, 1, 0.65)
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 14
                                font.weight: modelData.current ? Font.DemiBold : Font.Normal
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: pageNo
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.start + 1
                                color: Qt.rgba(1, 1, 1, 0.5)
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- before the comic opens, and when its pages are missing ----
    Item {
        anchors.fill: parent
        visible: !screen.controller.ready
        HeaderIconButton {
            x: 4
            y: 4
            icon: "arrow_back"
            color: "white"
            onTapped: screen.controller.leave()
        }
        Text {
            textFormat: Text.PlainText
            objectName: "comicPagesMissing"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: screen.controller.pagesMissing
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("comicPagesMissing")
            color: Qt.rgba(1, 1, 1, 0.8)
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }
    }
}
