import QtQuick
import QtQuick.Controls
import Velmora.Onboarding

// A slide's two parts: side by side (OnboardingSplit) in a wide box, else one scrolling column with `first`
// above `second`, starting `topSpace` below the top and ending `bottomSpace` above the end of what scrolls.
Item {
    id: root
    property Component first
    property Component second
    property int firstFlex: 1
    property int secondFlex: 1
    property real gap: 28
    property real topSpace: 20
    property real bottomSpace: 20
    readonly property bool wide: OnboardingRules.isWide(width, height)

    Loader {
        anchors.fill: parent
        active: root.wide
        sourceComponent: OnboardingSplit {
            start: root.first
            end: root.second
            startFlex: root.firstFlex
            endFlex: root.secondFlex
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.wide
        sourceComponent: Flickable {
            contentWidth: width
            contentHeight: Math.max(height, root.topSpace + column.height + root.bottomSpace)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: column
                width: Math.min(root.width - 48, 520)
                anchors.horizontalCenter: parent.horizontalCenter
                y: root.topSpace
                spacing: root.gap
                Loader { width: parent.width; sourceComponent: root.first; onLoaded: item.width = Qt.binding(() => width) }
                Loader { width: parent.width; sourceComponent: root.second; onLoaded: item.width = Qt.binding(() => width) }
            }
        }
    }
}
