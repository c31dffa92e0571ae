import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The assistant's mascot. Still when `animate` is false, when animations are disabled, or in e-ink mode.
// Announced as an image with `semanticLabel` when one is given, otherwise hidden from screen readers.
// The painted item is its own texture already, redrawn only when the figure changes; a layer over it would copy
// that texture into another one on the frame after each change, two frames for every pose.
OndrelMascotItem {
    id: root
    property real size: 56
    property string semanticLabel: ""
    width: size
    height: size
    animationsEnabled: !UiSwitches.animationsDisabled
    eink: AppColors.eink
    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0
}
