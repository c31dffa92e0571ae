import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The shelf pick over the whole window, as a short show: a ring of the shelf's covers spins and slows down on the
// pick (a tap skips it), that cover flies out of the ring to its hero place, and its title, author, progress and
// the choices to read it or pick another are revealed. Still (animations off, e-ink) it shows the result at once.
// `controller` chooses the picks and fills the ring.
Popup {
    id: pick
    property LibraryShelfController controller: null
    property var item: ({})
    readonly property var stage: controller ? controller.pickStage(width, height, 0, 0) : ({ x: 0, y: 0, width: 0, height: 0, scale: 1 })
    readonly property real s: stage.scale
    signal read(string key)
    signal opened2(string key)

    parent: Overlay.overlay
    // Below the window's caption strip, which stays above every page.
    x: 0; y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    dim: false
    padding: 0
    background: Rectangle { color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.97) }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: UiSwitches.animationsDisabled ? 0 : 240 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: UiSwitches.animationsDisabled ? 0 : 320 } }

    // A new pick; with fewer than two items nothing opens.
    function pickAnother() {
        const next = controller ? controller.pickRandom() : ({})
        if (next.key === undefined)
            return false
        item = next
        run()
        return true
    }
    // "spin", "fly" or "result".
    property string phase: "result"
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
    property real spinT: 1
    property real flyT: 1
    property real revealT: 1
    readonly property real ringAngle: LibraryRules.ringAngleAt(spinT * 2940, item.endAngle || 0)
    function run() {
        spinRun.stop(); flyRun.stop(); revealRun.stop()
        if (still) {
            spinT = 1; flyT = 1; revealT = 1
            phase = "result"
            return
        }
        spinT = 0; flyT = 0; revealT = 0
        phase = "spin"
        spinRun.start()
    }
    // A tap during the spin skips to the flight.
    function skip() {
        if (phase !== "spin")
            return false
        spinRun.stop()
        spinT = 1
        fly()
        return true
    }
    function fly() {
        phase = "fly"
        flyRun.start()
    }
    NumberAnimation { id: spinRun; target: pick; property: "spinT"; from: 0; to: 1; duration: 2940; onFinished: if (pick.phase === "spin") pick.fly() }
    NumberAnimation {
        id: flyRun; target: pick; property: "flyT"; from: 0; to: 1; duration: 900
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.34, 1.3, 0.64, 1, 1, 1]
        onFinished: pick.phase = "result"
    }
    // The result lines arrive once the cover is nearly in place.
    onFlyTChanged: if (phase === "fly" && flyT >= 0.74 && !revealRun.running && revealT === 0) revealRun.start()
    NumberAnimation { id: revealRun; target: pick; property: "revealT"; from: 0; to: 1; duration: 900; easing.type: Easing.OutCubic }
    onClosed: { spinRun.stop(); flyRun.stop(); revealRun.stop() }
    function start() {
        if (pickAnother())
            open()
    }

    contentItem: Item {
        // The veil: a tap skips the spin, and later closes.
        TapHandler { onTapped: if (!pick.skip()) pick.close() }
        // The ring of covers around the hero's place; the pick's slot comes to the front as it stops.
        Item {
            id: ring
            objectName: "shelfPickRing"
            visible: pick.phase !== "result" && (pick.item.ring || []).length > 0
            opacity: pick.phase === "spin" ? 1 : 1 - pick.flyT
            readonly property real coverW: pick.stage.width * 0.42
            readonly property real radius: Math.min(pick.width, pick.height) * 0.3
            x: pick.stage.x + pick.stage.width / 2
            y: pick.stage.y + pick.stage.height / 2
            Repeater {
                model: pick.item.ring || []
                Rectangle {
                    required property var modelData
                    required property int index
                    // Slot j at 30 degrees apart; the front is straight down towards the viewer.
                    readonly property real a: (index * 30 - pick.ringAngle) * Math.PI / 180
                    readonly property real depth: (Math.cos(a) + 1) / 2
                    visible: !(pick.phase === "fly" && index === pick.item.targetSlot)
                    width: ring.coverW
                    height: ring.coverW * 1.5
                    x: Math.sin(a) * ring.radius - width / 2
                    y: -height / 2 + (depth - 0.5) * ring.radius * 0.35
                    z: depth
                    scale: 0.6 + 0.4 * depth
                    opacity: 0.35 + 0.65 * depth
                    radius: 6
                    clip: true
                    color: AppColors.surfaceRaised
                    NovelCoverImage {
                        anchors.fill: parent
                        coverUrl: modelData.coverUrl || ""
                        cdnCoverUrl: modelData.cdnCoverUrl || ""
                        title: modelData.title || ""
                        author: modelData.author || ""
                        cacheWidth: 200
                    }
                }
            }
        }
        Rectangle {
            // close
            x: pick.width - 12 - 36
            y: 8
            width: 36; height: 36; radius: 18
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.08)
            AppIcon { anchors.centerIn: parent; name: "close"; size: 18; color: AppColors.textSecondary }
            TapHandler { onTapped: pick.close() }
            Accessible.role: Accessible.Button
        }
        // The landing: a ring of light bursts out from behind the cover as it arrives (drawn only meanwhile).
        Rectangle {
            objectName: "shelfPickBurst"
            visible: pick.phase !== "spin" && pick.revealT > 0 && pick.revealT < 1
            readonly property real spread: 1 + 0.6 * pick.revealT
            width: pick.stage.width * spread
            height: pick.stage.height * spread
            x: pick.stage.x + (pick.stage.width - width) / 2
            y: pick.stage.y + (pick.stage.height - height) / 2
            radius: 14 * spread
            color: "transparent"
            border.width: 3 * (1 - pick.revealT) + 0.5
            border.color: AppColors.accent
            opacity: 0.7 * (1 - pick.revealT)
        }
        Rectangle {
            objectName: "shelfPickHero"
            visible: pick.phase !== "spin"
            // Out of the ring's front slot into the hero place.
            readonly property real grow: 0.42 + 0.58 * pick.flyT
            x: pick.stage.x
            y: pick.stage.y + (1 - pick.flyT) * ring.radius * 0.2
            width: pick.stage.width
            height: pick.stage.height
            scale: grow
            radius: 8
            clip: true
            color: AppColors.surfaceRaised
            NovelCoverImage {
                anchors.fill: parent
                coverUrl: pick.item.coverUrl || ""
                cdnCoverUrl: pick.item.cdnCoverUrl || ""
                title: pick.item.title || ""
                author: pick.item.author || ""
            }
            // A glint crosses the cover once as it lands.
            Rectangle {
                objectName: "shelfPickGlint"
                visible: pick.revealT > 0 && pick.revealT < 1
                width: parent.width * 0.35
                height: parent.height * 1.6
                rotation: 20
                y: -parent.height * 0.3
                x: -width + (parent.width + 2 * width) * pick.revealT
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.28) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            TapHandler { onTapped: { pick.close(); pick.opened2(pick.item.key) } }
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("shelfPickOpenSemantics", pick.item.title || "")
        }
        Column {
            objectName: "shelfPickResult"
            opacity: pick.revealT
            visible: opacity > 0
            x: Math.max(28, (pick.width - width) / 2)
            y: pick.stage.y + pick.stage.height + 20 + (1 - pick.revealT) * 16
            width: Math.min(420, pick.width - 56)
            spacing: 8 * pick.s
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppLocalizations.of.tr("shelfPickEyebrow").toUpperCase()
                font.family: AppTheme.monoFamily; font.pixelSize: 10 * pick.s; font.letterSpacing: 1.4
                color: AppColors.accentText
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                text: pick.item.title || ""
                font.family: AppTheme.serifFamily; font.pixelSize: 24 * pick.s
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: pick.item.author || ""
                font.pixelSize: 13 * pick.s
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: pick.item.progressLine || ""
                font.family: AppTheme.monoFamily; font.pixelSize: 11 * pick.s
                color: AppColors.textMuted
            }
            Row {
                width: parent.width
                spacing: 8
                AbstractButton {
                    objectName: "shelfPickRead"
                    width: parent.width - 8 - anotherButton.width
                    height: 44 * pick.s
                    onClicked: { pick.close(); pick.read(pick.item.key) }
                    background: Rectangle { radius: height / 2; color: AppColors.accent }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: pick.item.actionLabel || ""
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 14 * pick.s; font.weight: Font.Medium
                        color: "#1A1714"
                    }
                }
                AbstractButton {
                    id: anotherButton
                    objectName: "shelfPickAnother"
                    width: anotherRow.implicitWidth + 32
                    height: 44 * pick.s
                    onClicked: pick.pickAnother()
                    background: Rectangle { radius: height / 2; color: AppColors.surfaceRaised }
                    contentItem: Item {
                        Row {
                            id: anotherRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon { name: "casino"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: AppLocalizations.of.tr("shelfPickAnother")
                                font.pixelSize: 14 * pick.s
                                color: AppColors.text
                            }
                        }
                    }
                }
            }
        }
    }
}
