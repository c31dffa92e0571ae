import QtQuick
import Velmora.Theme
import Velmora.Components

// The round badge of an import card: a turning arc while active, a book outline otherwise.
Rectangle {
    id: badge
    property bool active: false
    property color tint: AppColors.accent
    width: 32
    height: 32
    radius: 16
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.hairline

    AccentSpinner {
        visible: badge.active
        anchors.centerIn: parent
        width: 20
        height: 20
        color: badge.tint
    }
    // Settled: the book in outline, not the icon font's filled face.
    OutlinedGlyph {
        visible: !badge.active
        anchors.centerIn: parent
        name: "menu_book"
        filled: false
        size: 14
        color: badge.tint
    }
}
