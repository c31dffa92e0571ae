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

    Canvas {
        id: arc
        visible: badge.active
        anchors.centerIn: parent
        width: 20
        height: 20
        property color stroke: badge.tint
        onStrokeChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = stroke
            ctx.lineWidth = 1.5
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(10, 10, 8, -1.2, -1.2 + 1.6)
            ctx.stroke()
        }
        RotationAnimation on rotation {
            running: badge.active && badge.visible
            Motion.answering: true
            Motion.governed: true
            from: 0
            to: 360
            duration: 1400
            loops: Animation.Infinite
        }
    }
    AppIcon {
        visible: !badge.active
        anchors.centerIn: parent
        name: "menu_book"
        size: 14
        color: badge.tint
    }
}
