import QtQuick
import Velmora.Tts

// Wraps the routed content: preparing a voice for longer than 200 ms puts up the loading dialog over whatever
// is open, which goes as soon as preparing ends (from under any later popup, leaving that one alone). Each
// failed attempt to speak without any voice shows the no-voice prompt.
Item {
    id: gate
    objectName: "ttsLoadingGate"
    property var dialog: null
    property string lastStatus: TtsPlayback.status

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
        const made = loadingDialog.createObject(gate)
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
        const prompt = noVoicePrompt.createObject(gate)
        prompt.closed.connect(() => prompt.destroy())
        prompt.open()
        return prompt
    }
    Component { id: loadingDialog; TtsLoadingDialog {} }
    Component { id: noVoicePrompt; TtsNoVoicePrompt {} }
}
