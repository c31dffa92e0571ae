import QtQuick
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles
import Velmora.LampScreens

// The library toolbar's lamp: a round glass button with a small lamp, lit once today's lamp is; a dot when one
// of the user's circles has join requests waiting. Shown only to a user who lit today's lamp or belongs to a
// circle, and never while lamps are switched off; it opens the lamps screen.
Item {
    id: button
    property bool stacked: false
    readonly property bool lit: today.mine
    readonly property var circles: mine.enabled && Circles.signedIn ? mine.circles : []
    readonly property bool requests: {
        for (let i = 0; i < circles.length; ++i)
            if (circles[i].requests > 0) return true
        return false
    }
    visible: today.enabled && (lit || circles.length > 0)
    implicitWidth: visible ? 44 + (stacked ? 0 : 8) : 0
    implicitHeight: visible ? 44 + (stacked ? 8 : 0) : 0

    LampsScreenModel { id: today; followsToday: true }
    MyCirclesModel { id: mine }

    GlassSurface {
        id: glass
        objectName: "lampHeaderButton"
        width: 44; height: 44
        radius: 22
        elevated: false
        fillOpacity: 0.74
    }
    MiniLamp { anchors.centerIn: glass; size: 26; lit: button.lit; Accessible.ignored: true }
    Rectangle {
        objectName: "lampRequestsDot"
        visible: button.requests
        x: glass.width - 2 - width; y: 2
        width: 9; height: 9; radius: 4.5
        color: "#E39A52"
    }
    MouseArea { anchors.fill: glass; cursorShape: Qt.PointingHandCursor; onClicked: Navigation.push("/lamps") }
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("lampsTitle")
    Accessible.onPressAction: Navigation.push("/lamps")
}
