import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// Page 2: the ways a novel gets into the library.
Item {
    id: root
    objectName: "addAnythingSlide"
    Component {
        id: head
        OnboardingTitle {
            centred: !frame.wide
            title: AppLocalizations.of.tr("onboardingAddAnythingTitle")
            size: root.height < 600 ? 28 : 33
        }
    }
    Component {
        id: list
        Column {
            spacing: 16
            Repeater {
                model: [
                    { icon: "link", text: AppLocalizations.of.tr("onboardingAddAnythingBullet1Desktop") },
                    { icon: "travel_explore", text: AppLocalizations.of.tr("onboardingAddAnythingBullet2Desktop") },
                    { icon: "extension", text: AppLocalizations.of.tr("onboardingAddAnythingBullet3") },
                    { icon: "upload_file", text: AppLocalizations.of.tr("onboardingAddAnythingBullet4Desktop") }
                ]
                delegate: FeatureRow {
                    required property var modelData
                    width: parent.width
                    icon: modelData.icon
                    body: modelData.text
                }
            }
        }
    }
    SlideFrame {
        id: frame
        anchors.fill: parent
        first: head
        second: list
        firstFlex: 5
        secondFlex: 6
    }
}
