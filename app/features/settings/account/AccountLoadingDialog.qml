import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl

// The one modal loading dialog of the account operations: what lies behind is blurred and tinted with the page
// colour, and a small card shows a turning bookmark spinner, the title, the lower-case subtitle and, while a
// library uploads, "done / total". The user cannot dismiss it; the account screen opens and closes it.
Popup {
    id: dialog
    objectName: "loadingDialog"
    property string title
    property string subtitle
    property string progress
    // The item the backdrop blurs: the window's whole content below the overlay.
    property Item backdrop: null
    // The entrance's progress, 0 to 1 over 340 ms.
    property real t: 0
    readonly property real eased: 1 - Math.pow(1 - Math.min(1, Math.max(0, t)), 2)
    readonly property bool blurs: backdrop !== null && !AppColors.eink && !UiSwitches.liteTier
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    onAboutToShow: t = 0
    // The entrance is driven by `t` alone, not by the style's transitions.
    enter: Transition {}
    exit: Transition {}
    NumberAnimation on t {
        id: entrance
        running: dialog.visible
        from: 0
        to: 1
        duration: UiSwitches.animationsDisabled ? 0 : 340
    }
    Overlay.modal: Item {
        id: scrim
        // Shader effects draw nothing on the software scene graph (a machine without OpenGL, or a window on the
        // offscreen platform): there the page is grabbed once at a twelfth of its size and drawn scaled back up
        // smoothly, which softens it about as much. What lies behind a modal wait does not change.
        readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
        readonly property bool grabs: dialog.blurs && scrim.software && dialog.visible && width > 0 && height > 0
        function regrab() {
            if (!grabs)
                return
            dialog.backdrop.grabToImage((result) => { small.source = result.url },
                                        Qt.size(Math.ceil(width / 12), Math.ceil(height / 12)))
        }
        onGrabsChanged: regrab()
        onWidthChanged: regrab()
        onHeightChanged: regrab()
        Image {
            id: small
            objectName: "loadingBackdrop"
            anchors.fill: parent
            visible: scrim.grabs
            opacity: dialog.eased
            smooth: true
            cache: false
        }
        ShaderEffectSource {
            id: behind
            anchors.fill: parent
            visible: false
            sourceItem: dialog.blurs && !scrim.software && dialog.visible ? dialog.backdrop : null
            live: true
            recursive: false
        }
        FastBlur {
            anchors.fill: parent
            visible: behind.sourceItem !== null
            source: behind
            // A blur reaching about 14 px at its full strength, faded in with the card.
            radius: 36
            opacity: dialog.eased
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b,
                           0.36 * dialog.eased)
        }
    }
    // The card fades in and grows from 92 %, slightly overshooting.
    opacity: eased
    scale: 0.92 + 0.08 * dialog.backEased
    readonly property real backEased: {
        const x = Math.min(1, Math.max(0, t)) - 1
        const c1 = 1.70158
        return 1 + (c1 + 1) * x * x * x + c1 * x * x
    }
    background: Item {
        // Without shader effects, the shadow is a few faint rounded layers growing outwards.
        Repeater {
            model: GraphicsInfo.api === GraphicsInfo.Software && !AppColors.eink ? 4 : 0
            Rectangle {
                readonly property real grow: 4 * (index + 1)
                x: -grow
                y: 10 - grow
                width: parent.width + 2 * grow
                height: parent.height + 2 * grow
                radius: 18 + grow
                color: Qt.rgba(0, 0, 0, 0.03)
            }
        }
        // A soft black shadow 12 below, and a faint accent glow around the card.
        RectangularGlow {
            visible: !AppColors.eink
            x: 0
            y: 12
            width: parent.width
            height: parent.height
            glowRadius: 16
            spread: 0
            cornerRadius: 18 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.32)
        }
        RectangularGlow {
            visible: !AppColors.eink
            anchors.fill: parent
            anchors.margins: 4
            glowRadius: 20
            spread: 0
            cornerRadius: 14 + glowRadius
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10)
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: AppColors.surface
            border.width: 0.8
            border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.38)
        }
    }
    contentItem: Column {
        width: 260
        topPadding: 24
        bottomPadding: 20
        spacing: 8
        Canvas {
            id: spinner
            width: 44
            height: 44
            anchors.horizontalCenter: parent.horizontalCenter
            property real t: 0
            NumberAnimation on t { from: 0; to: 1; duration: 1400; loops: Animation.Infinite; running: dialog.visible; Motion.answering: true; Motion.governed: true }
            onTChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const c = width / 2
                ctx.lineCap = "round"
                ctx.strokeStyle = AppColors.accent
                ctx.lineWidth = 2.4
                ctx.beginPath()
                ctx.arc(c, c, c - 2, t * 2 * Math.PI, t * 2 * Math.PI + 1.5 * Math.PI)
                ctx.stroke()
                ctx.globalAlpha = 0.38
                ctx.lineWidth = 1.8
                ctx.beginPath()
                ctx.arc(c, c, c - 9, -t * 2.2 * Math.PI, -t * 2.2 * Math.PI + 0.7 * Math.PI)
                ctx.stroke()
                ctx.globalAlpha = 0.6
                ctx.fillStyle = AppColors.accent
                ctx.beginPath()
                ctx.arc(c, c, 1.4, 0, 2 * Math.PI)
                ctx.fill()
            }
        }
        Text {
            textFormat: Text.PlainText
            width: 260
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: dialog.title
            font.family: AppTheme.serifFamily
            font.pixelSize: 16
            font.weight: Font.Medium
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            width: 260
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            objectName: "loadingSubtitle"
            text: dialog.subtitle
            font.family: AppTheme.serifFamily
            font.italic: true
            // The half size is kept: set in points at the screen's density, not rounded to whole pixels.
            font.pointSize: AppTheme.font(AppTheme.serifFamily, 12.5).pointSize
            color: AppColors.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            objectName: "loadingProgress"
            width: 260
            visible: dialog.progress.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: dialog.progress
            font.family: AppTheme.sansFamily
            font.pointSize: AppTheme.font(AppTheme.sansFamily, 11.5).pointSize
            color: AppColors.textSecondary
            opacity: 0.85
        }
        Text {
            textFormat: Text.PlainText
            width: 260
            horizontalAlignment: Text.AlignHCenter
            text: "❦"
            color: AppColors.accentInk
            opacity: 0.65
        }
    }
}
