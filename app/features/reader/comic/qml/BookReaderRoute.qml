import QtQuick
import Velmora.Reader.Comic

// The book route's page: the comic reader for a comic, the text reader for every other book; nothing while
// the book's format loads. A focus scope: the page host gives the page the keys once it is shown, after the
// loader handed them to the reader, and a plain item would keep them from it.
FocusScope {
    id: route
    objectName: "bookReaderRoute"
    property var args
    readonly property alias choice: choice
    BookReaderChoice { id: choice }
    // The colour the reader shown asks its host to paint (undefined: the theme's).
    readonly property var pageBackdrop: loader.item ? loader.item.pageBackdrop : undefined
    onArgsChanged: if (args) choice.load(args.bookKey || "")

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        active: choice.decided
        source: !choice.decided ? ""
              : choice.comic ? Qt.resolvedUrl("ComicReaderScreen.qml")
              : "qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml"
        onLoaded: {
            if (item && item.hasOwnProperty("args"))
                item.args = route.args
            item.forceActiveFocus()
        }
    }
}
