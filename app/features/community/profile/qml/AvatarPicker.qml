pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Theme
import Velmora.Community.Profile

// Opens the avatar picker; `reply.done(emoji)` gets the emoji confirmed with Done, or null when dismissed.
QtObject {
    property string pendingCurrent: ""
    readonly property Component sheet: Component { AvatarPickerSheet {} }
    function open(context, current, reply) {
        pendingCurrent = current || ""
        const popup = Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true, constraints: { maxWidth: 440 },
            dragSizes: { initial: 0.75, min: 0.4, max: 0.95 }
        })
        popup.finished.connect(result => { if (reply) reply.done(result === undefined ? null : result) })
        return popup
    }
}
