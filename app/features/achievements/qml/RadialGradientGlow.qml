import QtQuick
import Velmora.Components

// The celebration's glow: centred high on the page (at 31 % of its height), reaching 0.9 of its shorter side,
// the group's colour at 28 %, the metal at 5 %, then nothing. Painted, so it shows on every renderer, software
// rasterisers included.
RadialWash {
    property color first: "#46659A"
    property color metal: "#D6A96F"
    centreY: (1 - 0.38) / 2
    reach: 0.9
    stops: [[0.0, Qt.rgba(first.r, first.g, first.b, 0.28)], [0.5, Qt.rgba(metal.r, metal.g, metal.b, 0.05)], [0.85, "transparent"]]
}
