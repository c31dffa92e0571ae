import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// Five stars for a rating: star n is lit when the rating is at least n. A tap reports `tapped(n)`; the owner
// sets or clears the rating.
Row {
    id: stars
    property int rating: 0
    signal tapped(int n)
    spacing: 0
    Repeater {
        model: 5
        ToolButton {
            required property int index
            objectName: "star" + (index + 1)
            width: 32
            height: 32
            padding: 0
            ToolTip.visible: hovered
            ToolTip.text: AppLocalizations.of.tr("communityStarRatingTooltip", index + 1)
            contentItem: AppIcon {
                name: stars.rating >= parent.index + 1 ? "star" : "star_border"
                size: 20
                color: stars.rating >= parent.index + 1 ? AppColors.accent : AppColors.textMuted
            }
            onClicked: stars.tapped(index + 1)
        }
    }
}
