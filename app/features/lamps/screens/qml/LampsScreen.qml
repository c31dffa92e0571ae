import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Lamps
import Velmora.Circles
import Velmora.LampScreens

// "/lamps" and "/circles": today's readers, the globe of lit countries, the vessel that a hold of 1.2 s lights,
// the user's lamp and the day's line, the circles section (scrolled to when opened for circles), the
// nightstand and the privacy note. The ritual goes idle → holding → catching → flying → landed → ask → done;
// a release, a cancel or a move of more than 48 px before the end rewinds the hold over 320 ms.
LampsNightScaffold {
    id: page
    property var args
    readonly property bool circles: !!(page.args && page.args.circles === true)
    title: AppLocalizations.of.tr("lampsTitle")

    // idle, holding, catching, flying, landed, ask, done
    property string phase: "idle"
    readonly property bool atRest: phase === "idle" || phase === "done"
    readonly property bool homeLit: phase === "landed" || phase === "ask" || phase === "done"
    readonly property bool still: UiSwitches.animationsDisabled || LampsNight.eink
    readonly property bool lightable: model.todayLoaded && model.enough && phase === "idle"
    property var heldPoint: null
    property point downAt: Qt.point(0, 0)
    property point flightFrom: Qt.point(0, 0)
    property point flightTo: Qt.point(0, 0)
    property bool flightSet: false
    property bool flightRunning: false
    property bool answered: false
    property var leave: ({})

    LampsScreenModel {
        id: model
        onChanged: page.adoptLit()
        onFaced: code => page.startFlight(code)
        onLit: { page.answered = true; if (!page.flightRunning) page.land() }
        onFailed: text => page.fail(text)
        onLeaveApplied: if (page.phase === "ask") page.phase = "done"
    }
    MyCirclesModel { id: mine }
    LampGlobeController { id: globeController }

    Component.onCompleted: {
        adoptLit()
        if (circles) scrollTimer.start()
    }
    // The page host hands a route's arguments over just after it made the page, when the start has run.
    onCirclesChanged: if (circles && !scrollTimer.running) scrollTimer.start()

    // A lamp lit earlier today (here or elsewhere) shows as lit without the ritual.
    function adoptLit() {
        if (model.mine && phase === "idle" && !hold.running) {
            holdValue = 1
            flameIn = 1
            phase = "done"
        }
    }

    property real holdValue: 0
    property real bloom: 0
    property real flameIn: 0
    property real fly: 0
    property real ripple: 0

    NumberAnimation { id: hold; target: page; property: "holdValue"; to: 1; duration: 1200 * (1 - page.holdValue)
        onFinished: if (page.phase === "holding" && page.holdValue >= 1) page.light() }
    NumberAnimation { id: rewind; target: page; property: "holdValue"; to: 0; duration: 320
        onFinished: if (page.phase === "holding" && page.holdValue <= 0) page.phase = "idle" }
    NumberAnimation { id: bloomAnim; target: page; property: "bloom"; from: 0; to: 1; duration: 700 }
    NumberAnimation { id: flameInAnim; target: page; property: "flameIn"; from: 0; to: 1; duration: 420 }
    NumberAnimation { id: flyAnim; target: page; property: "fly"; from: 0; to: 1; duration: 1050
        onFinished: { page.flightRunning = false; if (page.answered) page.land() } }
    NumberAnimation { id: rippleAnim; target: page; property: "ripple"; from: 0; to: 1; duration: 1300 }
    SequentialAnimation on flickerValue {
        id: flicker
        running: !page.still && page.phase !== "idle" && page.phase !== "holding"
        Motion.governed: true
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 900; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1; to: 0; duration: 900; easing.type: Easing.InOutSine }
    }
    property real flickerValue: 0.5

    function holdDown(point) {
        if (heldPoint !== null || phase !== "idle" || !lightable || rewind.running) return
        heldPoint = point
        downAt = point
        startHold()
    }
    function startHold() {
        if (phase !== "idle") return
        phase = "holding"
        if (model.flightTarget !== "") globeController.turnTo(model.flightTarget)
        rewind.stop()
        hold.duration = 1200 * (1 - holdValue)
        hold.start()
    }
    function holdMove(point) {
        if (heldPoint === null) return
        const dx = point.x - downAt.x, dy = point.y - downAt.y
        if (Math.sqrt(dx * dx + dy * dy) > 48) { heldPoint = null; releaseHold() }
    }
    function holdEnd() {
        if (heldPoint === null) return
        heldPoint = null
        releaseHold()
    }
    function releaseHold() {
        if (phase !== "holding" || holdValue >= 1) return
        hold.stop()
        rewind.duration = 320
        rewind.from = holdValue
        rewind.start()
    }
    function lightNow() {
        if (phase !== "idle" || !lightable) return
        holdValue = 1
        light()
    }
    function light() {
        phase = "catching"
        answered = false
        flightRunning = false
        if (still) { holdValue = 1; flameInAnim.restart() } else bloomAnim.restart()
        model.light(globeController, still)
    }
    function flightEnds(code) {
        const at = globeController.offsetOfCountry(code)
        if (!at || !globeView.visible) return null
        const to = globeView.mapToItem(stack, at.x, at.y)
        const from = vessel.mapToItem(stack, 90, 86)
        const inside = p => p.x >= 0 && p.y >= 0 && p.x <= stack.width && p.y <= stack.height
        return inside(to) && inside(from) ? { from: from, to: to } : null
    }
    function startFlight(code) {
        if (phase !== "catching" || still) return
        const ends = flightEnds(code)
        if (!ends) return
        flightFrom = ends.from; flightTo = ends.to; flightSet = true
        phase = "flying"
        flightRunning = true
        flyAnim.restart()
    }
    function fail(text) {
        flyAnim.stop(); flightRunning = false
        holdValue = 0; flameIn = 0
        phase = "idle"; flightSet = false
        AppNotices.showText(text)
    }
    function land() {
        if (phase !== "catching" && phase !== "flying") return
        phase = "landed"
        flightSet = false
        if (!still) rippleAnim.restart()
        landTimer.interval = still ? 300 : 1500
        landTimer.start()
    }
    Timer {
        id: landTimer
        onTriggered: page.askToLeave()
    }
    function askToLeave() {
        if (phase !== "landed") return
        const q = model.leaveQuestions()
        const offerLine = mine.enabled && Circles.signedIn && mine.count > 0 && !q.lineDone
        const book = q.book
        const share = q.share
        if ((book !== null && book !== undefined && (share === null || share === undefined)) || offerLine) {
            phase = "ask"
            leave = { offerLine: offerLine, book: share === false ? null : book, share: share === null || share === undefined ? true : share,
                      titles: q.titles, offered: book, shareBefore: share }
            openLeave(true)
        } else if (book === null || book === undefined || share !== true) {
            phase = "done"
        } else {
            phase = "done"
            model.leaveTitle(book)
        }
    }
    function applyLeave(result) {
        const ids = []
        for (let i = 0; i < mine.circles.length; ++i) ids.push(mine.circles[i].id)
        const answered = result !== null && result !== undefined
        model.applyLeave(answered, answered ? result.line : "", answered ? result.show : null, answered ? result.book : null,
                         leave.offered === undefined ? null : leave.offered, leave.shareBefore === undefined ? null : leave.shareBefore, ids)
    }

    actions: [
        HeaderIconButton {
            colors: LampsNight
            objectName: "lampsSettings"
            icon: "tune"
            enabled: page.atRest
            tooltip: AppLocalizations.of.tr("lampsSettingsTooltip")
            onTapped: page.openSettings()
        }
    ]
    function openSettings() {
        if (atRest) openSheet = Sheets.showAdaptiveSheet(page, settingsSheet, { colors: LampsNight, isScrollControlled: true })
    }
    function openCountry(code) {
        if (!atRest) return
        globeController.turnTo(code)
        countryInfo = model.countrySheet(code)
        openSheet = Sheets.showAdaptiveSheet(page, countrySheet, { colors: LampsNight, colors: LampsNight })
    }
    property var countryInfo: ({})
    // The country screen, over this page; the sheet that led there closes first.
    function openLampsCountry(code) {
        closeSheet()
        Navigation.push("/lamps/country/" + encodeURIComponent(code))
    }
    function openShare() {
        openSheet = Sheets.showAdaptiveSheet(page, shareSheet, { colors: LampsNight, isScrollControlled: true, backgroundColor: LampsNight.background })
    }
    // What the leave sheet last answered (null: dismissed).
    property var lastLeave: null
    // Opens the leave sheet over `leave`; `apply` stores and sends its answer when it closes.
    function openLeave(apply) {
        openSheet = Sheets.showAdaptiveSheet(page, leaveSheet, { colors: LampsNight, isScrollControlled: true })
        openSheet.finished.connect(result => {
            page.lastLeave = result
            if (apply) page.applyLeave(result)
        })
    }
    // The sheet this page opened last; closing it is dismissing it.
    property var openSheet: null
    function closeSheet() {
        if (openSheet) openSheet.done(null)
        openSheet = null
    }

    Timer {
        id: scrollTimer
        interval: 450
        onTriggered: {
            const target = Math.min(circlesSection.mapToItem(content, 0, 0).y, Math.max(0, flick.contentHeight - flick.height))
            scrollAnim.to = Math.max(0, target)
            scrollAnim.start()
        }
    }
    NumberAnimation { id: scrollAnim; target: flick; property: "contentY"; duration: 450; easing.type: Easing.OutCubic }


    Item {
        id: stack
        objectName: "lampsStack"
        anchors.fill: parent

        Flickable {
            id: flick
            objectName: "lampsList"
            anchors.fill: parent
            interactive: page.phase !== "holding" && page.phase !== "flying"
            contentHeight: content.height + 40
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                x: 16 + page.contentPadding
                y: 8
                width: flick.width - 2 * x
                spacing: 0

                // Header: the eyebrow, the count, the tail.
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("lampsEyebrow").toUpperCase()
                    font: AppTheme.font(AppTheme.sansFamily, 11.5, 400, AppTheme.tracking(1.6, text))
                    color: LampsNight.textMuted
                }
                Item { width: 1; height: 8 }
                Item {
                    width: parent.width
                    height: 46
                    Text {
                        textFormat: Text.PlainText
                        objectName: "lampsReaders"
                        anchors.centerIn: parent
                        text: model.readersText
                        font { family: AppTheme.serifFamily; pixelSize: 38 }
                        color: LampsNight.text
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("lampsReadersTail")
                    font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 }
                    color: LampsNight.accent
                }
                Item { width: 1; height: 20 }

                // The globe block.
                Column {
                    objectName: "lampsLoadError"
                    visible: !model.hasSnapshot && model.snapshotFailed
                    width: parent.width
                    topPadding: 40; bottomPadding: 40
                    spacing: 8
                    Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: AppLocalizations.of.tr("lampsErrorLoad"); font { family: AppTheme.sansFamily; pixelSize: 14 } color: LampsNight.textSecondary }
                    Button { objectName: "lampsRetry"; anchors.horizontalCenter: parent.horizontalCenter; flat: true; text: AppLocalizations.of.tr("commonRetry"); font.capitalization: Font.MixedCase; onClicked: model.retry() }
                }
                Item {
                    visible: !(!model.hasSnapshot && model.snapshotFailed) && !model.worldLoaded
                    width: 1; height: 160
                }
                Item {
                    visible: !(!model.hasSnapshot && model.snapshotFailed) && model.worldLoaded
                    width: parent.width
                    height: globeView.height + 28
                    Accessible.name: AppLocalizations.of.tr("lampsReadersSemantics", Math.max(0, model.readers).toLocaleString(Qt.locale(AppLocalizations.localeName), "f", 0))
                    LampGlobeView {
                        id: globeView
                        objectName: "lampsGlobe"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(400, parent.width - 8)
                        height: width
                        counts: model.counts
                        controller: globeController
                        home: model.home
                        homeLit: page.homeLit
                        ripple: page.ripple
                        labels: page.atRest
                        ignitions: true
                        night: false
                        language: AppLocalizations.localeName
                        interactive: true
                        tappable: page.atRest
                        onCountryTapped: code => page.openCountry(code)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.top: globeView.bottom
                        width: parent.width
                        height: 28
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: AppLocalizations.of.tr("lampsGlobeHintDesktop")
                        font: AppTheme.font(AppTheme.sansFamily, 11.5)
                        color: LampsNight.textMuted
                    }
                }
                Item { width: 1; height: 8 }

                // The ritual block: the vessel and its caption.
                Item {
                    width: parent.width
                    height: 160
                    LampVessel {
                        id: vessel
                        objectName: "lampVessel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        flame: page.still ? page.flameIn : (page.phase === "idle" || page.phase === "holding" ? page.holdValue : 1)
                        flicker: flicker.running ? page.flickerValue : -1
                        hold: page.phase === "idle" || page.phase === "holding" ? (page.lightable || page.phase === "holding" ? page.holdValue : -1) : -1
                        bloom: page.bloom
                        lite: UiSwitches.liteTier
                        Accessible.role: page.lightable ? Accessible.Button : Accessible.NoRole
                        Accessible.name: page.lightable ? AppLocalizations.of.tr("lampsSemanticsLight") : ""
                        Accessible.onPressAction: page.lightNow()
                        MouseArea {
                            id: press
                            objectName: "vesselPress"
                            anchors.fill: parent
                            preventStealing: true
                            onPressed: mouse => page.holdDown(Qt.point(mouse.x, mouse.y))
                            onPositionChanged: mouse => page.holdMove(Qt.point(mouse.x, mouse.y))
                            onReleased: page.holdEnd()
                            onCanceled: page.holdEnd()
                        }
                    }
                }
                Item { width: 1; height: 4 }
                Item {
                    width: parent.width
                    height: 78
                    Column {
                        id: caption
                        objectName: "lampsCaption"
                        width: parent.width
                        spacing: 6
                        readonly property bool notYet: model.todayLoaded && !model.enough && !page.homeLit && page.phase === "idle"
                        readonly property bool invite: !notYet && (page.phase === "idle" || page.phase === "holding")
                        readonly property string above: page.phase === "idle" && !notYet ? model.readTodayText : ""
                        readonly property string main: !model.todayLoaded && !page.homeLit ? ""
                            : notYet ? model.notYetText
                            : page.phase === "idle" ? AppLocalizations.of.tr("lampsHoldToLight")
                            : page.phase === "holding" ? AppLocalizations.of.tr("lampsKeepHolding")
                            : page.homeLit ? AppLocalizations.of.tr("lampsLitTitle") : ""
                        Text {
                            textFormat: Text.PlainText
                            objectName: "captionAbove"
                            visible: caption.above !== ""
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: caption.above
                            font { family: AppTheme.sansFamily; pixelSize: 13 }
                            color: LampsNight.textSecondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "captionText"
                            width: parent.width - 64
                            x: 32
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: caption.main
                            font { family: AppTheme.serifFamily; italic: caption.invite; pixelSize: caption.invite ? 20 : 21 }
                            color: caption.invite ? LampsNight.accent : LampsNight.text
                        }
                    }
                }

                // The user's lamp and the day's line.
                Rectangle {
                    id: myCard
                    objectName: "myLampCard"
                    visible: page.phase === "done" && model.mine
                    width: parent.width
                    height: visible ? cardBody.height + 28 : 0
                    radius: 18
                    color: LampsNight.surface
                    border.color: LampsNight.hairline
                    Column {
                        id: cardBody
                        x: 16; y: 14
                        width: parent.width - 32
                        spacing: 8
                        Row {
                            width: parent.width
                            spacing: 12
                            Text {
                                id: myFlag
                                objectName: "myLampFlag"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: text !== ""
                                textFormat: Text.PlainText
                                text: model.myLamp.flag || ""
                                font.pixelSize: 22
                                Accessible.ignored: true
                                color: LampsNight.text
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - (myFlag.visible ? myFlag.width + 12 : 0) - (shareLamp.visible ? shareLamp.width + 12 : 0)
                                spacing: 3
                                Text { objectName: "myLampLitIn"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: model.myLamp.litIn || ""; font: AppTheme.font(AppTheme.sansFamily, 14.5, 500); color: LampsNight.text }
                                Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: model.myLamp.litAt || ""; font: AppTheme.font(AppTheme.sansFamily, 12.5); color: LampsNight.textSecondary }
                            }
                            HeaderIconButton {
                                id: shareLamp
                                objectName: "shareLamp"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: model.worldLoaded
                                colors: LampsNight
                                icon: "share"
                                color: LampsNight.accent
                                tooltip: AppLocalizations.of.tr("commonShare")
                                onTapped: page.openShare()
                            }
                        }
                        Text {
                            visible: (model.myLamp.title || "") !== ""
                            width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText
                            text: model.myLamp.title || ""
                            font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 }
                            color: LampsNight.text
                        }
                        Button {
                            objectName: "addBook"
                            visible: (model.myLamp.title || "") === "" && model.myLamp.book !== null && model.myLamp.book !== undefined
                            flat: true
                            height: 44
                            text: AppLocalizations.of.tr("lampsAddBook")
                            font.capitalization: Font.MixedCase
                            Material.foreground: LampsNight.accent
                            onClicked: model.startSharing(model.myLamp.book)
                        }
                    }
                }
                Item { width: 1; height: myCard.visible ? 12 : 0 }
                // Made once the ritual is over, so it reads whether today's line was already answered then.
                Loader {
                    active: page.phase === "done" && model.mine
                    visible: active
                    width: parent.width
                    height: item ? item.implicitHeight : 0
                    sourceComponent: LampLineComposer { width: parent.width }
                }
                // With circles switched off the section and its gaps take no space.
                Item { objectName: "circlesGapAbove"; width: 1; height: circlesSection.visible ? 16 : 0 }
                CirclesLampSection {
                    id: circlesSection
                    objectName: "circlesSection"
                    width: parent.width
                }
                Item { objectName: "circlesGapBelow"; width: 1; height: circlesSection.visible ? 20 : 0 }

                // The nightstand.
                Column {
                    visible: model.nightstand.length > 0
                    width: parent.width
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("lampsNightstandTitle").toUpperCase(); font { family: AppTheme.sansFamily; pixelSize: 12; letterSpacing: AppTheme.tracking(1.6, text) } color: LampsNight.textMuted }
                    Repeater {
                        model: model.nightstand
                        delegate: Item {
                            required property var modelData
                            width: parent.width
                            height: 28
                            Text { anchors.left: parent.left; anchors.right: readers.left; anchors.rightMargin: 8; anchors.baseline: readers.baseline; elide: Text.ElideRight; textFormat: Text.PlainText; text: modelData.title; font { family: AppTheme.serifFamily; italic: true; pixelSize: 17 } color: LampsNight.text }
                            Text { textFormat: Text.PlainText; id: readers; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: modelData.readers; font { family: AppTheme.sansFamily; pixelSize: 12 } color: LampsNight.textSecondary }
                        }
                    }
                    Item { width: 1; height: 12 }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("lampsPrivacy")
                    font { family: AppTheme.sansFamily; pixelSize: 12 }
                    color: LampsNight.textMuted
                }
            }
        }

        // The spark's flight from the flame to the country.
        Canvas {
            id: spark
            objectName: "lampSpark"
            anchors.fill: parent
            visible: page.phase === "flying" && page.flightSet
            enabled: false
            readonly property real t: page.fly
            onTChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (t <= 0 || t >= 1) return
                const a = page.flightFrom, b = page.flightTo
                const at = x => {
                    const c = Math.max(0, Math.min(1, x))
                    const ex = 1 - Math.cos(c * Math.PI / 2)
                    const ey = 1 - Math.pow(1 - c, 3)
                    return Qt.point(a.x + (b.x - a.x) * ex, a.y + (b.y - a.y) * ey)
                }
                for (let n = 6; n >= 1; --n) {
                    const p = at(t - 0.025 * n)
                    ctx.fillStyle = Qt.rgba(0.91, 0.745, 0.55, 0.5 * (1 - n / 7))
                    ctx.beginPath(); ctx.arc(p.x, p.y, 0.6 + 2.6 * (1 - n / 7), 0, 2 * Math.PI); ctx.fill()
                }
                const head = at(t)
                const r = 6 - 3 * t
                if (!UiSwitches.liteTier) {
                    const g = ctx.createRadialGradient(head.x, head.y, 0, head.x, head.y, 4 * r)
                    g.addColorStop(0, Qt.rgba(0.91, 0.745, 0.55, 0.55))
                    g.addColorStop(1, Qt.rgba(0.91, 0.745, 0.55, 0))
                    ctx.fillStyle = g
                    ctx.beginPath(); ctx.arc(head.x, head.y, 4 * r, 0, 2 * Math.PI); ctx.fill()
                }
                ctx.fillStyle = "#FFF1DA"
                ctx.beginPath(); ctx.arc(head.x, head.y, r, 0, 2 * Math.PI); ctx.fill()
            }
        }
    }

    Component {
        id: settingsSheet
        LampSettingsSheet { lamps: model }
    }
    Component {
        id: shareSheet
        LampShareSheet { lamps: model }
    }
    Component {
        id: countrySheet
        LampCountrySheet { info: page.countryInfo; onSeeProvinces: code => page.openLampsCountry(code) }
    }
    Component {
        id: leaveSheet
        LampLeaveSheet {
            offerLine: page.leave.offerLine === true
            book: page.leave.book === undefined ? null : page.leave.book
            share: page.leave.share === true
            titles: page.leave.titles || []
        }
    }
}
