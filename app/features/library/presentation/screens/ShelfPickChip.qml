import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// The shelf bar's random pick chip (both shelves).
Rectangle {
    id: chip
    objectName: "shelfPickChip"
    signal tapped()
    radius: 8
    color: AppColors.surfaceRaised
    width: 32; height: 32
    AppIcon { anchors.centerIn: parent; name: "casino"; size: 17; color: AppColors.accent }
    ToolTip.visible: hover.hovered
    ToolTip.text: AppLocalizations.of.tr("shelfPickTitle")
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: chip.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("shelfPickTitle")
    Accessible.onPressAction: chip.tapped()
}
