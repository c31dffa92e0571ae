import QtQuick
import Velmora.Comments

// A community author's rank pill: the progression's `AuthorRankBadge` where this program has it, nothing
// otherwise (nor while ranks are not shown).
Loader {
    id: slot
    property var author: ({})
    property real gap: 0
    property real fontSize: 9.5
    readonly property string view: "qrc:/qt/qml/Velmora/Cultivation/AuthorRankBadge.qml"
    objectName: "authorRankBadge"
    source: CommunityViews.hasView(view) ? view : ""
    onLoaded: {
        item.rank = Qt.binding(() => (slot.author && slot.author.rank) || 0)
        item.level = Qt.binding(() => Math.max(1, (slot.author && slot.author.level) || 1))
        item.gap = Qt.binding(() => slot.gap)
        item.fontSize = Qt.binding(() => slot.fontSize)
    }
}
