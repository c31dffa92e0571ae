import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Library
import Velmora.L10n

// A reading status as the bookmark ribbon hanging from a cover's top edge: w wide, 1.6 w high, its bottom cut
// by a notch at 78 % of the height, the status icon a little above the centre. Black with a white icon and no
// shadow in e-ink mode. One screen-reader node labelled with the status.
Item {
    id: ribbon
    property string status
    property bool shadow: false
    readonly property bool eink: AppColors.eink
    readonly property color fill: eink ? "black" : LibraryRules.statusColour(status)
    width: 20
    height: width * 1.6
    Accessible.role: Accessible.StaticText
    Accessible.name: { AppLocalizations.of.localeName; return LibraryRules.statusLabel(status) }

    // the shadow: the same outline in black, offset a little and faded
    Canvas {
        visible: ribbon.shadow && !ribbon.eink
        x: 0; y: 1.5
        width: parent.width; height: parent.height
        opacity: 0.28
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: ribbon.paintOutline(getContext("2d"), width, height, "black")
    }
    Canvas {
        id: body
        anchors.fill: parent
        property color fillColour: ribbon.fill
        onFillColourChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: ribbon.paintOutline(getContext("2d"), width, height, fillColour)
    }
    function paintOutline(ctx, w, h, colour) {
        ctx.reset()
        ctx.fillStyle = colour
        ctx.beginPath()
        ctx.moveTo(0, 0); ctx.lineTo(w, 0); ctx.lineTo(w, h); ctx.lineTo(w / 2, 0.78 * h); ctx.lineTo(0, h)
        ctx.closePath()
        ctx.fill()
    }
    AppIcon {
        name: LibraryRules.statusIcon(ribbon.status)
        size: ribbon.width * 0.62
        color: ribbon.eink ? "white" : "#141416"
        anchors.horizontalCenter: parent.horizontalCenter
        // vertical alignment -0.45: a little above the centre, clear of the notch
        y: (ribbon.height - height) / 2 * (1 - 0.45)
    }
}
