pragma Singleton
import QtQuick
import Velmora.Theme

// The wallet's colours beyond the theme's: the accent and its washes, the gain and loss tints, the coin's gold.
// In e-ink every one of them is the text's black or the page's white, with no washes, so the views print flat.
QtObject {
    readonly property bool eink: AppColors.eink
    readonly property color accent: eink ? AppColors.text : AppColors.accent
    // The ad-free views' accent ink: a fixed brown on the light palette, the accent's text colour on the dark.
    readonly property color ink: eink ? AppColors.text : AppColors.dark ? AppColors.accentText : "#8A5A2B"
    // The accent's text colour, made readable on either palette: the streak, its pill and the wallet's chips.
    readonly property color accentText: eink ? AppColors.text : AppColors.accentText
    // Text and glyphs on a filled accent.
    readonly property color filledInk: eink ? AppColors.background : "#1A1714"
    // The ad-free views' own dark ink on a filled accent (the buy button, the banner's pill).
    readonly property color adFreeInk: eink ? AppColors.background : "#231A10"
    readonly property color dim: eink ? "transparent" : AppColors.accentDim
    readonly property color gain: eink ? AppColors.text : "#7FB77E"
    readonly property color gainWash: eink ? "transparent" : "#237FB77E"
    readonly property color loss: eink ? AppColors.text : "#C97B6B"
    readonly property color coin: eink ? AppColors.background : "#FFE066"
    readonly property color coinEdge: eink ? AppColors.text : "#B8860B"

    // The accent at that opacity as a fill (none in e-ink) or as a line (the text's black in e-ink).
    function wash(alpha) { return eink ? Qt.rgba(0, 0, 0, 0) : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, alpha) }
    function line(alpha) { return eink ? AppColors.text : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, alpha) }
}
