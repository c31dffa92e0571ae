import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// The shelf bar's arrange chip (both shelves): opens the arrange popup, which grows from this chip.
Rectangle {
    id: chip
    objectName: "shelfArrangeChip"
    signal tapped(Item origin)
    radius: 8
    color: AppColors.surfaceRaised
    width: 32; height: 32
    AppIcon { anchors.centerIn: parent; name: "open_with"; size: 14; color: AppColors.text }
    ToolTip.visible: hover.hovered
    ToolTip.text: AppLocalizations.of.tr("libraryArrangeTitle")
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: chip.tapped(chip) }
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("libraryArrangeTitle")
    Accessible.onPressAction: chip.tapped(chip)
}
