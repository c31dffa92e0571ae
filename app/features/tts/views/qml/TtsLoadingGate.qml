import QtQuick
import Velmora.Reader.Screen
import Velmora.Tts

// Wraps the routed content: preparing a voice for longer than 200 ms puts up the loading dialog over whatever
// is open, which goes as soon as preparing ends (from under any later popup, leaving that one alone). Each
// failed attempt to speak without any voice shows the no-voice prompt. Over an open reader both dialogs take the
// reader's sheet colours, elsewhere the application's.
Item {
    id: gate
    objectName: "ttsLoadingGate"
    property var dialog: null
    // The status last heard of: taken once here, then set by each change. A binding to the status would move on
    // before the change reached the handler below, which then saw no change at all.
    property string lastStatus: ""
    Component.onCompleted: lastStatus = TtsPlayback.status

    Timer {
        id: showTimer
        interval: 200
        onTriggered: gate.show()
    }
    Connections {
        target: TtsPlayback
        function onChanged() {
            const previous = gate.lastStatus
            const next = TtsPlayback.status
            gate.lastStatus = next
            if (next === "preparing" && previous !== "preparing")
                showTimer.restart()
            else if (next !== "preparing" && previous === "preparing")
                gate.dismiss()
        }
        function onNoVoicePromptRequested() { gate.showNoVoicePrompt() }
    }
    function show() {
        if (TtsPlayback.status !== "preparing" || gate.dialog)
            return
        const made = loadingDialog.createObject(gate, { colors: gate.dialogColors() })
        gate.follow(made)
        made.closed.connect(() => { if (gate.dialog === made) gate.dialog = null; made.destroy() })
        gate.dialog = made
        made.open()
    }
    function dismiss() {
        showTimer.stop()
        const held = gate.dialog
        gate.dialog = null
        if (held)
            held.close()
    }
    function showNoVoicePrompt() {
        // The prompt goes away by itself once closed.
        const prompt = noVoicePrompt.createObject(gate, { colors: gate.dialogColors() })
        gate.follow(prompt)
        prompt.open()
        return prompt
    }
    // The reader's sheet colours while a reader is open, else none (the application's).
    // A dialog raised over the reader keeps to the reader's sheet colours as a new reader theme comes in.
    function follow(dialog) {
        if (dialog.colors)
            dialog.colors = Qt.binding(() => TtsScreens.palette.colors)
    }
    function dialogColors() { return ReaderScreenHooks.readerActive ? TtsScreens.palette.colors : null }
    Component { id: loadingDialog; TtsLoadingDialog {} }
    Component { id: noVoicePrompt; TtsNoVoicePrompt {} }
}
