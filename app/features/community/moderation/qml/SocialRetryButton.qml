import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// The outlined Retry of the community's error views. It reads as the catalogue writes it: the control style
// would capitalise it and fill it like a primary action.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    font.family: AppTheme.sansFamily
    text: AppLocalizations.of.tr("commonRetry")
    background: Rectangle {
        implicitWidth: 88
        implicitHeight: 36
        radius: 18
        color: parent.down ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) : "transparent"
        border.width: 1
        border.color: AppColors.accent
    }
}
