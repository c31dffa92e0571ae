import QtQuick
import Qt5Compat.GraphicalEffects

// The celebration's glow: centred high on the page, the group's colour at 28 %, the metal at 5 %, then nothing.
RadialGradient {
    property color first: "#46659A"
    property color metal: "#D6A96F"
    horizontalOffset: 0
    verticalOffset: -0.38 * height / 2
    // The radius is measured on the shorter side of the page.
    horizontalRadius: 0.9 * Math.min(width, height)
    verticalRadius: horizontalRadius
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(first.r, first.g, first.b, 0.28) }
        GradientStop { position: 0.5; color: Qt.rgba(metal.r, metal.g, metal.b, 0.05) }
        GradientStop { position: 0.85; color: "transparent" }
    }
}
