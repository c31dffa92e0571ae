import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n

// The shelf bar's random pick chip (both shelves): the dice on the raised surface. A tap turns the dice once
// and asks for the pick at once, without waiting for the turn.
Rectangle {
    id: chip
    objectName: "shelfPickChip"
    signal tapped()
    radius: 8
    color: AppColors.surfaceRaised
    width: dice.width + 12
    height: dice.height + 8
    ShelfPickDiceIcon {
        id: dice
        anchors.centerIn: parent
        size: 14
        color: AppColors.text
    }
    RotationAnimation {
        id: turn
        target: dice
        from: 0
        to: 360
        duration: 520
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
    }
    function activate() {
        if (!UiSwitches.animationsDisabled)
            turn.restart()
        chip.tapped()
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: AppLocalizations.of.tr("shelfPickTitle")
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: chip.activate() }
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("shelfPickTitle")
    Accessible.onPressAction: chip.activate()
}
