import QtQuick
import QtQuick.Controls
import Velmora.Theme

// A secondary action drawn as a thin accent outline on no fill, its label as the catalogue writes it (the
// control style would capitalise it and fill it like a primary action). Retry on the error views uses it.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    font.family: AppTheme.sansFamily
    background: Rectangle {
        objectName: "outline"
        implicitWidth: 88
        implicitHeight: 36
        radius: 18
        color: parent.down ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) : "transparent"
        border.width: 1
        border.color: AppColors.accent
    }
}
