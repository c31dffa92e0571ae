pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components

// The voices area's sheets: the language picker of the voices page and the first-use voice offer.
QtObject {
    id: prompts
    property var pendingVoices: null
    // Children of this singleton, so they are not collected while a property holds them.
    readonly property Component languagePicker: Qt.createComponent("LanguagePickerSheet.qml", Component.PreferSynchronous, prompts)
    readonly property Component firstUse: Qt.createComponent("FirstUseVoicePrompt.qml", Component.PreferSynchronous, prompts)

    // Opens the picker; a choice reaches the page's model ("*" for all languages), a dismissal changes nothing.
    function pickLanguage(context, voices) {
        pendingVoices = voices
        const popup = Sheets.showAdaptiveSheet(context, languagePicker, {
            isScrollControlled: true,
            backgroundColor: AppColors.background,
            dragSizes: { initial: 0.6, min: 0.35, max: 0.9 }
        })
        popup.finished.connect(result => {
            if (typeof result === "string" && result !== "")
                voices.chooseLanguage(result)
        })
        return popup
    }

    function openFirstUse(context) {
        return Sheets.showAdaptiveSheet(context, firstUse, { isScrollControlled: true })
    }
}
