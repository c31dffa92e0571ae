import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// Page 3: offline reading, translation and offline voices.
Item {
    id: root
    objectName: "featuresSlide"
    Component {
        id: head
        OnboardingTitle {
            centred: !frame.wide
            title: AppLocalizations.of.tr("onboardingFeaturesTitle")
            size: root.height < 600 ? 28 : 33
        }
    }
    Component {
        id: list
        Column {
            spacing: 18
            Repeater {
                model: [
                    { icon: "download_for_offline", title: AppLocalizations.of.tr("onboardingFeatureOfflineTitle"),
                      body: AppLocalizations.of.tr("onboardingFeatureOfflineBody") },
                    { icon: "translate", title: AppLocalizations.of.tr("onboardingFeatureTranslateTitle"),
                      body: AppLocalizations.of.tr("onboardingFeatureTranslateBodyDesktop") },
                    { icon: "headphones", title: AppLocalizations.of.tr("onboardingFeatureTtsTitle"),
                      body: AppLocalizations.of.tr("onboardingFeatureTtsBodyDesktop") }
                ]
                delegate: FeatureRow {
                    required property var modelData
                    width: parent.width
                    icon: modelData.icon
                    title: modelData.title
                    body: modelData.body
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
