import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cosmetics

// A community author's nickname on one line with an ellipsis, drawn as glyph runs (never rich text), with the
// author's name effect when they wear one; semi-bold in the theme's text colour unless told otherwise.
AuthorName {
    property real pixelSize: 14
    font.family: AppTheme.sansFamily
    font.pixelSize: pixelSize
    font.weight: Font.DemiBold
    color: AppColors.text
    dark: AppTheme.dark
    reduceMotion: UiSwitches.animationsDisabled
    showPlate: false
    height: implicitHeight
}
