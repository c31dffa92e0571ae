import QtQuick
import Velmora.Theme

// The look of a statistics card: the surface colour, a hairline border and rounded corners.
Rectangle {
    color: AppColors.surface
    radius: 14
    border.width: 0.5
    border.color: AppColors.hairline
}
