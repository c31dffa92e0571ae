import QtQuick
import Velmora.Story

// The welcome-back card as the continuous reader places it above the chapter it opened on; the reader gives
// its card context (familyKey, chapterIdx, content, scrollShare, column, and openStory for "Story so far ›") in
// `cardContext`.
Item {
    id: holder
    property var cardContext: null
    readonly property var column: cardContext ? cardContext.column : null
    width: parent ? parent.width : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    // Hides the card in place when it shows (Escape in the reader); false when nothing shows.
    function dismissIfShown() {
        if (!loader.item || !loader.item.visible)
            return false
        loader.item.dismissed = true
        return true
    }
    Loader {
        id: loader
        width: parent.width
        active: holder.cardContext !== null && holder.cardContext.familyKey !== ""
        sourceComponent: LastTimeCard {
            width: loader.width
            familyKey: holder.cardContext.familyKey
            chapterIdx: holder.cardContext.chapterIdx
            content: holder.cardContext.content
            scrollShare: holder.cardContext.scrollShare
            openStory: holder.cardContext.openStory || null
            colors: holder.column ? ({ bg: holder.column.paperColor, text: holder.column.textColor,
                                       textSecondary: Qt.rgba(holder.column.textColor.r, holder.column.textColor.g,
                                                              holder.column.textColor.b, 0.62),
                                       divider: Qt.rgba(holder.column.textColor.r, holder.column.textColor.g,
                                                        holder.column.textColor.b, 0.14),
                                       accent: holder.column.accentColor })
                                  : ({})
        }
    }
}
