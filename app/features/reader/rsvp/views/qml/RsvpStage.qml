import QtQuick
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Rsvp

// The full-screen view of speed reading: the ghost page, the band with the current flash, the top row, the
// control pill, the hint and rate chips, the chapter-end card with its countdown, and the intro. Every
// decision is the model's; this view places the layers and forwards keys, taps and drags.
FocusScope {
    id: stage
    objectName: "rsvpStage"
    property QtObject controller: null
    // Colours (with the speed-reading accent) and settings of the stage (see ReaderRsvpSession.look).
    property var look: ({})
    property var insets: ({ left: 24, right: 24 })
    property bool showIntro: false
    property int chapterNumber: 1
    property string chapterTitle
    property bool hasNextChapter: false
    property string nextTitle
    property string nextState: "none"
    property bool reduceMotion: UiSwitches.animationsDisabled
    signal start()
    signal close()
    signal settings()
    signal wpmChosen(int rate)
    signal readOn()

    readonly property alias model: model
    readonly property bool eink: look.eink === true
    readonly property bool showPage: look.showPage !== false
    readonly property bool animate: !reduceMotion && !eink
    readonly property int fade: animate ? 220 : 0
    readonly property var geometry: RsvpRules.geometry(height, look.lensFontSize || 32, look.fontSize || 18, look.lineHeight || 1.5)
    readonly property int rate: controller ? controller.wpm : 300
    readonly property color accent: look.accent || "#1A6FE0"

    RsvpStageModel {
        id: model
        controller: stage.controller
        showIntro: stage.showIntro
        showPage: stage.showPage
        autoNext: stage.look.autoNext !== false
        hasNextChapter: stage.hasNextChapter
        nextState: stage.nextState
        onStartRequested: stage.start()
        onCloseRequested: stage.close()
        onReadOnRequested: stage.readOn()
        onWpmChanged: rate => stage.wpmChosen(rate)
    }

    focus: true
    Keys.onPressed: event => { event.accepted = model.key(event.key) }
    Component.onCompleted: Qt.callLater(() => { if (stage) stage.forceActiveFocus() })

    // The backdrop without the page; the page is opaque and paints its own, so under it this would only be
    // drawn and hidden again at every frame.
    Rectangle {
        anchors.fill: parent
        visible: !ghost.visible
        color: stage.look.bg || "white"
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    // The page layer: the one gesture surface of the stage, the ghost page under it.
    Item {
        id: pageLayer
        anchors.fill: parent
        // Beside the text column the page has no text, so it is painted over the column only, on whole pixels,
        // and draws its sides as one column of pixels stretched across: a software rasteriser composites that
        // faster than a texture of the whole width.
        readonly property real columnMargin: 12
        readonly property real columnLeft: Math.max(0, Math.floor(stage.insets.left - columnMargin))
        readonly property real columnRight: Math.max(columnLeft, Math.min(width, Math.ceil(width - stage.insets.right + columnMargin)))
        RsvpGhostPage {
            id: ghost
            objectName: "rsvpGhostPage"
            x: pageLayer.columnLeft
            width: pageLayer.columnRight - pageLayer.columnLeft
            height: parent.height
            leftSide: x
            rightSide: pageLayer.width - x - width
            visible: stage.showPage
            // The page's texture lies on the window's pixels one to one, so unfiltered sampling shows the same
            // image; a software rasteriser composites it in about half the time of a filtered one.
            smooth: false
            controller: stage.controller
            fontFamily: stage.look.fontFamily || "Newsreader"
            fontSize: stage.look.fontSize || 18
            lineHeight: stage.look.lineHeight || 1.5
            paddingLeft: stage.insets.left - x
            paddingRight: x + width - (pageLayer.width - stage.insets.right)
            paragraphSpacing: stage.look.paragraphSpacing || 16
            lineY: stage.geometry.lensTop - 2 * stage.geometry.bodyLine - 10
            textColor: stage.look.text || "black"
            secondaryColor: stage.look.textSecondary || "gray"
            accentColor: stage.eink ? stage.look.text : stage.accent
            highlight: !stage.model.playing && !stage.showIntro
            dimColor: stage.eink ? stage.look.divider : Qt.rgba(stage.look.text.r, stage.look.text.g, stage.look.text.b, 0.2)
            animate: stage.animate
            // The fades and the band's backdrop are painted with the page.
            background: stage.look.bg || "white"
            topFade: 150
            bottomFade: 170
            backdropTop: stage.geometry.lensTop - stage.geometry.bodyLine
            backdropHeight: stage.geometry.lensHeight + 2 * stage.geometry.bodyLine
            backdropEdge: stage.geometry.bodyLine
            backdropOpacity: stage.model.lensVisible ? 1 : 0
            Behavior on backdropOpacity { NumberAnimation { duration: stage.fade } }
            Accessible.ignored: true
        }
        MouseArea {
            id: gestures
            objectName: "rsvpGestures"
            anchors.fill: parent
            property point pressAt
            property string axis: ""
            property real lastY
            property var samples: []
            onPressed: mouse => {
                pressAt = Qt.point(mouse.x, mouse.y)
                lastY = mouse.y
                axis = ""
                samples = [{ x: mouse.x, t: Date.now() }]
            }
            onPositionChanged: mouse => {
                if (axis === "") {
                    const dx = mouse.x - pressAt.x
                    const dy = mouse.y - pressAt.y
                    if (Math.abs(dx) < 8 && Math.abs(dy) < 8)
                        return
                    axis = Math.abs(dy) > Math.abs(dx) ? "y" : "x"
                    if (axis === "y")
                        stage.model.dragStart()
                }
                if (axis === "y") {
                    stage.model.dragUpdate(mouse.y - lastY)
                    lastY = mouse.y
                } else {
                    const now = Date.now()
                    samples = samples.concat([{ x: mouse.x, t: now }]).filter(s => now - s.t <= 100)
                }
            }
            onReleased: mouse => {
                if (axis === "y") {
                    stage.model.dragEnd()
                } else if (axis === "x") {
                    const first = samples.length > 0 ? samples[0] : { x: mouse.x, t: Date.now() }
                    const dt = (Date.now() - first.t) / 1000
                    stage.model.fling(dt > 0 ? (mouse.x - first.x) / dt : 0)
                } else {
                    stage.model.tap(stage.showPage && ghost.visible ? ghost.tokenAt(mouse.x - ghost.x, mouse.y) : -1)
                }
                axis = ""
            }
            onCanceled: {
                if (axis === "y")
                    stage.model.dragEnd()
                axis = ""
            }
        }
    }

    RsvpLens {
        id: lens
        objectName: "rsvpLens"
        y: stage.geometry.lensTop
        width: parent.width
        height: stage.geometry.lensHeight
        controller: stage.controller
        fontFamily: stage.look.fontFamily || "Newsreader"
        fontSize: stage.look.lensFontSize || 32
        textColor: stage.look.text || "black"
        pivotColor: stage.eink || stage.look.pivotColour === false ? stage.look.text : stage.accent
        pivotBold: stage.eink || stage.look.pivotColour === false
        background: stage.look.bg || "white"
        borderColor: stage.eink ? stage.look.divider : Qt.rgba(stage.accent.r, stage.accent.g, stage.accent.b, 0.28)
        imageLabel: AppLocalizations.of.tr("rsvpPicture")
        imageLabelFamily: AppTheme.sansFamily
        imageLabelColor: stage.look.textSecondary || "gray"
        opacity: stage.model.lensVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: stage.fade } }
        Accessible.role: Accessible.StaticText
        Accessible.name: stage.controller ? stage.controller.flashText : ""
    }

    // The top row: close, and the time left. Above the intro, whose scrim takes every other pointer, so that
    // its close button works there too.
    Item {
        z: 1
        x: 16
        y: 16
        width: parent.width - 32
        height: 44
        RsvpRoundButton {
            objectName: "rsvpCloseButton"
            look: stage.look
            icon: "close"
            label: AppLocalizations.of.tr("rsvpClose")
            onTapped: stage.close()
        }
        Text {
            textFormat: Text.PlainText
            objectName: "rsvpStatus"
            visible: !stage.showIntro
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            readonly property string timeLeft: AppLocalizations.of.tr("rsvpMinutesLeft", stage.controller ? stage.controller.minutesLeft : 0)
            text: stage.model.playing ? timeLeft : AppLocalizations.of.tr("rsvpPaused") + " · " + timeLeft
            color: stage.look.textSecondary || "gray"
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
        }
    }

    RsvpChip {
        objectName: "rsvpHintChip"
        visible: stage.model.hintVisible
        look: stage.look
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 48)
        y: stage.height - 112 - height
        AppIcon { name: stage.model.restEyes ? "visibility" : "mouse"; size: 18; color: stage.eink ? stage.look.text : stage.accent }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr(stage.model.restEyes ? "rsvpRestEyes" : "rsvpClickWordHintDesktop")
            color: stage.look.text || "black"
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
    }

    Column {
        id: endCard
        objectName: "rsvpEndCard"
        visible: stage.model.cardVisible
        y: stage.geometry.lensTop - 24
        width: parent.width
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: stage.fade } }
        RsvpChapterEndCard {
            look: stage.look
            nextState: stage.nextState
            chapterNumber: stage.chapterNumber
            chapterTitle: stage.chapterTitle
            hasNext: stage.hasNextChapter
            nextTitle: stage.nextTitle
            figures: stage.model.figures
            countdown: stage.model.countdown
            manual: stage.model.manual
        }
    }
    // A tap anywhere on the card holds the countdown.
    MouseArea {
        anchors.fill: endCard
        enabled: endCard.visible
        onClicked: stage.model.hold()
    }

    RsvpChip {
        objectName: "rsvpRateChip"
        visible: stage.model.adjusting
        look: stage.look
        anchors.horizontalCenter: parent.horizontalCenter
        y: stage.geometry.lensTop - 64
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("rsvpWpm", stage.rate)
            color: stage.eink ? stage.look.text : stage.accent
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    RsvpControlPill {
        objectName: "rsvpControlPill"
        visible: !stage.model.cardVisible
        anchors.horizontalCenter: parent.horizontalCenter
        y: stage.height - 24 - height
        look: stage.look
        playing: stage.model.playing
        rateLabel: AppLocalizations.of.tr("rsvpWpm", stage.rate)
        controlsEnabled: !stage.showIntro
        onBack: if (stage.controller) stage.controller.backSentence()
        onToggle: if (stage.controller) stage.controller.toggle()
        onForward: if (stage.controller) stage.controller.forwardSentence()
        onSpeed: stage.settings()
    }
    RsvpEndPill {
        objectName: "rsvpEndPill"
        visible: stage.model.cardVisible
        anchors.horizontalCenter: parent.horizontalCenter
        y: stage.height - 24 - height
        look: stage.look
        canReadOn: stage.model.canReadOn
        onClose: stage.close()
        onReadOn: stage.readOn()
    }

    Loader {
        anchors.fill: parent
        active: stage.showIntro
        sourceComponent: RsvpIntro {
            look: stage.look
            wpm: stage.rate
            onStart: stage.start()
        }
    }
}
