pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components

// The cast screens' sheets and dialogs. A sheet's content reads what it is for from `pending` when it is made;
// `pending.context` is the view it was opened from, which a sheet opening the next one passes on: a sheet is a
// child of its context and goes when that goes, so neither a list row (rebuilt on every change of the cast)
// nor the content of a closing sheet may be one.
QtObject {
    id: sheets
    property var pending: ({})
    // Made on first use, children of this singleton (owned by the script engine alone they are collected).
    property var made: ({})
    function component(file) {
        if (!made[file]) {
            const c = Qt.createComponent(file, Component.PreferSynchronous, sheets)
            if (c.status === Component.Error)
                console.warn(c.errorString())
            made[file] = c
        }
        return made[file]
    }

    function open(context, file, args, onResult) {
        args.context = context
        pending = args
        // The fill follows a change of theme while the sheet is open (over the reader, a new reader theme).
        const popup = Sheets.followFill(Sheets.showAdaptiveSheet(context, component(file), {
            isScrollControlled: true,
            backgroundColor: AppColors.background,
            isDismissible: true
        }), () => AppColors.background)
        if (onResult)
            popup.finished.connect(onResult)
        return popup
    }
    function characterActions(context, model, characterId) {
        return open(context, "CastActionsSheet.qml", { model: model, characterId: characterId })
    }
    function characterVoice(context, novelKey, characterId) {
        return open(context, "CharacterVoiceSheet.qml", { novelKey: novelKey, characterId: characterId })
    }
    function voiceGenders(context, novelKey) {
        return open(context, "VoiceGenderSheet.qml", { novelKey: novelKey })
    }
    function pickOther(context, model, characterId, onPicked) {
        return open(context, "CastPickOtherSheet.qml", { model: model, characterId: characterId }, onPicked)
    }
    function whoSaidThis(context, chip) {
        return open(context, "WhoSaidThisSheet.qml", { chip: chip })
    }
}
