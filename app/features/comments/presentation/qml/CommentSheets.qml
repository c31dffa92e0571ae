pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Theme

// Where the comment sheets open. Each returns the popup; its `finished(result)` carries what the sheet closed
// with (the posted reply for the reply composer, null otherwise). They stand on the theme's page background, which
// follows the theme while they are open.
QtObject {
    id: sheets
    // The arguments of the sheet being made; the sheet copies them once when it is complete.
    property var pending: ({})

    // Made on first use (the sheets name this singleton, so it cannot name them).
    property var made: ({})
    function sheet(name) {
        if (!made[name]) {
            // Held by this singleton as its parent: a component the script engine owns is collected once the
            // sheet that last used it is gone (the next sheet then opened empty).
            const component = Qt.createComponent(Qt.resolvedUrl(name + ".qml"), Component.PreferSynchronous, sheets)
            if (component.status === Component.Error)
                console.warn(component.errorString())
            made[name] = component
        }
        return made[name]
    }

    // The page colour is bound, not copied, so a change of theme reaches an open sheet (a sheet's or a panel's).
    function onPageColour(popup) {
        if (popup.hasBackgroundColor !== undefined)
            popup.backgroundColor = Qt.binding(() => AppColors.background)
        else if (popup.panelColor !== undefined)
            popup.panelColor = Qt.binding(() => AppColors.background)
        return popup
    }

    // The chapter's comments with the composer under them: beside the side strip (the whole height) when opened
    // from there, else the centred sheet dialog, 75 % of the window high (its content fills it).
    readonly property var chapterSheetSizes: ({ initial: 0.75, min: 0.5, max: 0.95 })
    function showChapterCommentsSheet(context, chapterIndex, novelKey) {
        pending = { novelKey: novelKey, chapterIndex: chapterIndex }
        return onPageColour(Sheets.showStripAwareSheet(context, sheet("ChapterCommentsSheet"), {
            isScrollControlled: true, fill: true, backgroundColor: AppColors.background, dragSizes: chapterSheetSizes
        }))
    }

    function showNovelCommentComposerSheet(context, chapterCount, novelKey) {
        pending = { novelKey: novelKey, chapterCount: chapterCount }
        return onPageColour(Sheets.showAdaptiveSheet(context, sheet("NovelCommentComposerSheet"),
                                                     { isScrollControlled: true, backgroundColor: AppColors.background }))
    }

    // `replyToId` "" answers the comment itself.
    function showCommentReplyComposerSheet(context, commentId, nickname, replyToId) {
        pending = { commentId: commentId, nickname: nickname, replyToId: replyToId || "" }
        return onPageColour(Sheets.showAdaptiveSheet(context, sheet("CommentReplyComposerSheet"),
                                                     { isScrollControlled: true, backgroundColor: AppColors.background }))
    }
}
