import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// Page 0: the emblem, the headline and the promise, centred; it never splits.
Flickable {
    id: root
    objectName: "welcomeSlide"
    contentWidth: width
    contentHeight: Math.max(height, column.height)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    readonly property real windowHeight: Window.height > 0 ? Window.height : height

    Column {
        id: column
        width: Math.min(root.width - 48, 520)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (root.height - height) / 2)
        topPadding: 0.01 * root.windowHeight
        bottomPadding: 0.02 * root.windowHeight + 16
        spacing: 0

        SealEmblem {
            size: Math.min(0.27 * root.windowHeight, 230)
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Item { width: 1; height: 0.035 * root.windowHeight + 24 }
        OnboardingTitle {
            width: parent.width
            title: AppLocalizations.of.tr("onboardingWelcomeTitle")
            size: root.windowHeight < 600 ? 33 : 38
        }
        Item { width: 1; height: 14 }
        SlideBody {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("onboardingWelcomeSubtitle")
        }
    }
}
