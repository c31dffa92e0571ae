import QtQuick
import Velmora.Theme
import Velmora.Comments

// A community author's avatar: the progression's `AuthorAvatar` (the rank's ring, the worn frame and avatar art)
// where this program has it, the plain emoji otherwise. `author` is the record's look
// {rank, level, title, effect, frame, avatar}.
Item {
    id: slot
    property string emoji
    property var author: ({})
    property real size: 28
    readonly property string shownEmoji: emoji.length > 0 ? emoji : "🐵"
    // Inside a NameEffectsSuppressed (the chapter comments sheet) no frame or avatar art is worn; asked again
    // when the avatar reaches a window, by then in its final place (a delegate is parented late).
    readonly property bool suppressed: Window.window !== null && CommunityViews.effectsSuppressed(slot)
    readonly property string view: "qrc:/qt/qml/Velmora/Cultivation/AuthorAvatar.qml"
    width: size
    height: size

    Loader {
        id: loader
        objectName: "authorAvatar"
        anchors.fill: parent
        source: CommunityViews.hasView(slot.view) ? slot.view : ""
        onLoaded: {
            item.emoji = Qt.binding(() => slot.shownEmoji)
            item.rank = Qt.binding(() => (slot.author && slot.author.rank) || 0)
            item.frameId = Qt.binding(() => (slot.author && slot.author.frame) || "")
            item.avatarId = Qt.binding(() => (slot.author && slot.author.avatar) || "")
            item.size = Qt.binding(() => slot.size)
            item.suppressed = Qt.binding(() => slot.suppressed)
        }
    }
    Text {
        visible: loader.status !== Loader.Ready
        anchors.centerIn: parent
        text: slot.shownEmoji
        textFormat: Text.PlainText
        // The colour emoji face first: the default text face draws some emoji (the default 🐵) in black.
        font.family: AppTheme.emojiFamily
        font.pixelSize: Math.max(1, Math.round(slot.size / 2))
    }
}
