import QtQuick
import Velmora.Theme

// The background of a filled text field, as the app theme's input look gives it: the raised surface behind the
// text, a hairline edge with rounded corners that turns to the accent while the field has the keyboard. Set it as
// a TextField's or TextArea's `background` (the field is then its parent); a field with its own look passes another
// `fillColor`, and one whose focused edge tells something (a field in error) a `focusColor`. The field sets equal
// top and bottom paddings (12) so its text sits in the middle: the style's 8 above
// and 16 below are made for its underline.
//
// A field on a surface drawn in another palette than the app's (the reader's sheet colours, the night look of the
// circle screens) gives that palette as `colors`, so the fill, edge and focus edge come from the colours its text
// is written in. The app-shaped palettes name them surfaceRaised, hairline and accent; the reader's sheet colours
// surface, divider and accent.
Rectangle {
    id: box
    property var colors: null
    property color fillColor: box.colors ? (box.colors.surfaceRaised ?? box.colors.surface) : AppColors.surfaceRaised
    property color edgeColor: box.colors ? (box.colors.hairline ?? box.colors.divider) : AppColors.hairline
    property color focusColor: box.colors ? box.colors.accent : AppColors.accent
    readonly property bool focused: box.parent !== null && box.parent.activeFocus === true
    readonly property var look: AppTheme.components.input || ({})
    implicitHeight: 44
    radius: look.radius !== undefined ? look.radius : 12
    color: box.fillColor
    border.width: box.focused ? (look.focusedBorderWidth !== undefined ? look.focusedBorderWidth : 1)
                              : (look.borderWidth !== undefined ? look.borderWidth : 0.5)
    border.color: box.focused ? box.focusColor : box.edgeColor
}
