import QtQuick
import Velmora.Auth

// Shows "Signed in as …" in the given message bar when a returning link finished a sign-in (5 s, the
// accent-coloured message with the sparkle).
Item {
    id: root
    // The message bar: any item with show(message, action, durationMs, error, callback).
    property var messages: null
    Connections {
        target: AccountLifecycle
        function onSignedInNotice(text) {
            if (root.messages)
                root.messages.show(text, "", 5000, false, null)
        }
    }
}
