import QtQuick
import Velmora.L10n
import Velmora.Onboarding

// Page 3: offline reading, natural voices offline and translation, each with its scene on the stage.
StageTour {
    id: root
    objectName: "featuresSlide"
    title: AppLocalizations.of.tr("onboardingFeaturesTitle")
    items: [
        { icon: "airplanemode_active", title: AppLocalizations.of.tr("onboardingFeatureOfflineTitle"),
          body: AppLocalizations.of.tr("onboardingFeatureOfflineBody"), seconds: 3.6 },
        { icon: "graphic_eq", title: AppLocalizations.of.tr("onboardingFeatureTtsTitle"),
          body: AppLocalizations.of.tr("onboardingFeatureTtsBodyDesktop"), seconds: 4.6 },
        { icon: "translate", title: AppLocalizations.of.tr("onboardingFeatureTranslateTitle"),
          body: AppLocalizations.of.tr("onboardingFeatureTranslateBodyDesktop"), seconds: 3.6 }
    ]
    scenes: [offline, listen, translate]
    Component { id: offline; OfflineScene {} }
    Component { id: listen; ListenScene {} }
    Component { id: translate; TranslateScene {} }
}
