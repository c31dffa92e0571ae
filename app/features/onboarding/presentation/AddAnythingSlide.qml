import QtQuick
import Velmora.L10n
import Velmora.Onboarding

// Page 2: the four ways a novel gets into the library, each with its scene on the stage.
StageTour {
    id: root
    objectName: "addAnythingSlide"
    title: AppLocalizations.of.tr("onboardingAddAnythingTitle")
    items: [
        { icon: "link", body: AppLocalizations.of.tr("onboardingAddAnythingBullet1Desktop"), seconds: 3.2 },
        { icon: "travel_explore", body: AppLocalizations.of.tr("onboardingAddAnythingBullet2Desktop"), seconds: 3.8 },
        { icon: "tune", body: AppLocalizations.of.tr("onboardingAddAnythingBullet3"), seconds: 4.2 },
        { icon: "upload_file", body: AppLocalizations.of.tr("onboardingAddAnythingBullet4Desktop"), seconds: 4.0 }
    ]
    scenes: [paste, search, customSource, importFile]
    Component { id: paste; PasteScene {} }
    Component { id: search; SearchScene {} }
    Component { id: customSource; CustomSourceScene {} }
    Component { id: importFile; ImportScene {} }
}
