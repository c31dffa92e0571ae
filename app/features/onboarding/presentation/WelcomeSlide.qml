import QtQuick
import QtQuick.Controls
import VelmoraComponentsImpl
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
            id: seal
            size: StageScenes.emblemSize(root.windowHeight)
            anchors.horizontalCenter: parent.horizontalCenter
            // The emblem's part of the slide's 2.2 s entrance, then its loops: the glint every 7 s, the dot's
            // turn every 28 s, the glow breathing 3 s each way. Reduced motion and e-ink: final and still.
            readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
            property real enter: still ? 1 : 0
            readonly property var entrance: StageScenes.sealEntrance(enter)
            ring: entrance.ring
            disc: entrance.disc
            mark: entrance.mark
            swash: entrance.swash
            NumberAnimation on enter { running: !seal.still; from: 0; to: 1; duration: 2200 }
            NumberAnimation on sweep { running: !seal.still; from: 0; to: 1; duration: 7000; loops: Animation.Infinite }
            NumberAnimation on orbit { running: !seal.still; from: 0; to: 1; duration: 28000; loops: Animation.Infinite }
            SequentialAnimation on breathe {
                running: !seal.still
                loops: Animation.Infinite
                NumberAnimation { from: 0; to: 1; duration: 3000 }
                NumberAnimation { from: 1; to: 0; duration: 3000 }
            }
            onStillChanged: if (still) { enter = 1; sweep = 0; breathe = 1 }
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
