import QtQuick
import Velmora.App

// The launch screen over the application while it starts; it fades out (300 ms) when the splash gate lets
// it go and then leaves the tree. The routed application is built underneath meanwhile.
Item {
    id: layer
    visible: Splash.present
    Accessible.ignored: !Splash.visible

    // Takes the pointer while the splash is up.
    MouseArea {
        anchors.fill: parent
        enabled: Splash.visible
    }

    LaunchScreen {
        id: screen
        anchors.fill: parent
        onCompleted: Splash.animationComplete()
    }

    NumberAnimation {
        id: fade
        target: layer
        property: "opacity"
        to: 0
        duration: 300
        easing.type: Easing.OutCubic
        onFinished: Splash.fadeFinished()
    }
    Connections {
        target: Splash
        function onVisibleChanged() {
            if (!Splash.visible)
                fade.start()
        }
    }
    Component.onCompleted: Splash.start()
}
