import QtQuick
import QtQuick.Controls
import Velmora.Onboarding

// A slide's two parts: side by side (OnboardingSplit) in a wide box, else one centred scrolling column with
// `first` above `second`.
Item {
    id: root
    property Component first
    property Component second
    property int firstFlex: 1
    property int secondFlex: 1
    property real gap: 28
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
            contentHeight: Math.max(height, column.height + 40)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: column
                width: Math.min(root.width - 48, 520)
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(20, (parent.height - height) / 2)
                spacing: root.gap
                Loader { width: parent.width; sourceComponent: root.first; onLoaded: item.width = Qt.binding(() => width) }
                Loader { width: parent.width; sourceComponent: root.second; onLoaded: item.width = Qt.binding(() => width) }
            }
        }
    }
}
