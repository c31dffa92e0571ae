import QtQuick
import QtQuick.Controls

// The content of a popup declared once in a page and opened again and again: made as the popup opens and gone
// once it has closed, so each opening starts from the content's first state (its scroll place, what was typed,
// a notice and its countdown), as a popup made for each opening does. Set as the popup's contentItem with the
// content as its sourceComponent.
Loader {
    id: showing
    // The popup the content is shown in.
    property Popup shownIn: null
    active: false
    Connections {
        target: showing.shownIn
        function onAboutToShow() { showing.active = true }
        function onClosed() { showing.active = false }
    }
}
