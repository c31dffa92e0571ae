import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Velmora.Theme
import Velmora.Components

// The floating bar of actions while shelf items are selected. `actions` is a list of
// { icon, label, destructive } records; a tap reports the action's index.
Item {
    id: bar
    property var actions: []
    property real bottomInset: 0
    signal triggered(int index)

    readonly property real bottomMargin: bottomInset > 0 ? Math.max(12, bottomInset - 6) : 16
    implicitHeight: 60 + bottomMargin + 24
    // Fades in and slides up each time it is shown; not again while it stays on screen.
    opacity: 0
    Component.onCompleted: if (visible) enter.restart()
    onVisibleChanged: if (visible) enter.restart()
    NumberAnimation {
        id: enter
        target: bar; property: "opacity"; from: 0; to: 1
        duration: UiSwitches.animationsDisabled ? 0 : 220
        easing.type: Easing.OutCubic
    }

    Rectangle {
        // keeps shelf content readable under the bar
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.6; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.92) }
        }
    }
    GlassSurface {
        id: glass
        width: Math.min(480, bar.width - 32)
        height: 60
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: bar.bottomMargin - 24 * (1 - bar.opacity)
        radius: 30
        // Raised: the deeper shadow of a surface floating over the shelf.
        elevated: true
        // The soundscape's pill stands above the actions where the two would meet.
        FloatingClearanceArea {}
        Row {
            anchors.fill: parent
            Repeater {
                model: bar.actions
                delegate: Item {
                    id: cell
                    width: glass.width / Math.max(1, bar.actions.length)
                    height: glass.height
                    readonly property color ink: modelData.destructive ? "#C97B6B" : AppColors.text
                    Rectangle {
                        visible: index > 0
                        width: 0.5
                        antialiasing: true
                        anchors.top: parent.top; anchors.bottom: parent.bottom
                        anchors.topMargin: 16; anchors.bottomMargin: 16
                        color: AppColors.border
                    }
                    Row {
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, cell.width - 24)
                        spacing: 8
                        AppIcon { name: modelData.icon; size: 19; color: ink; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            width: Math.min(implicitWidth, cell.width - 24 - 19 - 8)
                            text: modelData.label
                            font.pixelSize: 14; font.weight: Font.Medium
                            elide: Text.ElideRight
                            color: ink
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    // A press answers with an ink ripple rounded like the bar's ends.
                    Ripple {
                        anchors.fill: parent
                        clip: true
                        clipRadius: 30
                        anchor: press
                        pressed: press.pressed
                        active: press.pressed
                        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
                    }
                    // The press is the bar's alone: a handler would also let it reach the card under the bar.
                    MouseArea { id: press; anchors.fill: parent; onClicked: bar.triggered(index) }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                }
            }
        }
    }
}
