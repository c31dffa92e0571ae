import QtQuick
import Velmora.Comments

// A community author's title (the rank's title when the record names none): the progression's `AuthorTitle`
// where this program has it, nothing otherwise (nor while ranks are not shown).
Loader {
    id: slot
    property var author: ({})
    property real fontSize: 11
    readonly property string view: "qrc:/qt/qml/Velmora/Cultivation/AuthorTitle.qml"
    objectName: "authorTitle"
    source: CommunityViews.hasView(view) ? view : ""
    onLoaded: {
        item.rank = Qt.binding(() => slot.author ? (slot.author.title || slot.author.rank || 0) : 0)
        item.fontSize = Qt.binding(() => slot.fontSize)
    }
}
