import QtQuick
import Velmora.Theme

// A reader's name on the board, drawn by the community's author name view, with the name effect the reader
// wears and its plate, where this program has that view; the plain name until it loads, or without it.
// `entry` is the board's entry {name, userId, effect}.
Item {
    id: name
    property var entry: ({})
    property font font
    // Qt.AlignLeft (start) or Qt.AlignHCenter.
    property int textAlign: Qt.AlignLeft
    readonly property string view: "qrc:/qt/qml/Velmora/Comments/CommunityAuthorName.qml"
    readonly property bool drawn: loader.status === Loader.Ready
    implicitWidth: drawn ? loader.item.implicitWidth : plain.implicitWidth
    implicitHeight: drawn ? loader.item.implicitHeight : plain.implicitHeight
    // The painted name is no text to a screen reader: the name is read from here.
    Accessible.role: Accessible.StaticText
    Accessible.name: entry.name || ""

    Loader {
        id: loader
        source: name.view
        onLoaded: {
            item.objectName = "boardName"
            item.nickname = Qt.binding(() => name.entry.name || "")
            item.effectId = Qt.binding(() => name.entry.effect || "")
            item.userId = Qt.binding(() => name.entry.userId || "")
            item.showPlate = true
            item.textAlign = Qt.binding(() => name.textAlign)
            item.font = Qt.binding(() => name.font)
            item.width = Qt.binding(() => name.width)
            // Read once, from this item (which also covers the plain name).
            item.Accessible.ignored = true
        }
    }
    Text {
        id: plain
        visible: !name.drawn
        width: name.width
        horizontalAlignment: name.textAlign === Qt.AlignHCenter ? Text.AlignHCenter : Text.AlignLeft
        text: name.drawn ? "" : (name.entry.name || "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: name.font
        color: AppColors.text
        Accessible.ignored: true
    }
}
