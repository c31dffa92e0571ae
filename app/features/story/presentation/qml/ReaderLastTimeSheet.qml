import QtQuick
import Velmora.Story

// The welcome-back card as the reader offers it in a sheet when a chapter is resumed away from its top: the
// reader gives the card's key ({ familyKey, chapterIdx, content, scrollShare }), its colours and what "Not now"
// and "Story so far ›" do (close the sheet; close it and open the story sheet).
Flickable {
    id: sheet
    property var key: ({})
    property var colors: ({})
    property var dismiss: null
    property var openStory: null
    implicitWidth: 480
    implicitHeight: card.implicitHeight + 16
    contentWidth: width
    contentHeight: card.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    LastTimeCard {
        id: card
        y: 8
        width: sheet.width
        familyKey: sheet.key.familyKey || ""
        chapterIdx: sheet.key.chapterIdx || 0
        content: sheet.key.content || ""
        scrollShare: sheet.key.scrollShare || 0
        colors: sheet.colors
        dismiss: sheet.dismiss
        openStory: sheet.openStory
    }
}
