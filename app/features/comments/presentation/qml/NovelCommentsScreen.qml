import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// "/novel/:key/comments": every chapter's comments of one novel, newest first and live, each with its chapter;
// a tapped comment opens the reader at its chapter. A novel in the library with chapters offers Comment, which
// asks for the chapter to comment on.
FloatingSubpageScaffold {
    id: page
    property var args
    readonly property string novelKey: page.args && page.args.novelKey ? page.args.novelKey : ""
    path: "/novel/:key/comments"
    title: header.known && header.title !== "" ? header.title : AppLocalizations.of.tr("communityDiscussionsTitle")

    NovelCommentsHeader {
        id: header
        novelKey: page.novelKey
    }

    actions: [
        AccentButton {
            objectName: "novelCommentAction"
            visible: header.chapterCount > 0
            iconName: "add_comment"
            text: AppLocalizations.of.tr("communityCommentAction")
            onClicked: CommentSheets.showNovelCommentComposerSheet(page, header.chapterCount, page.novelKey)
        }
    ]

    CommentsFeedModel {
        id: novelList
        objectName: "novelComments"
        novelKey: page.novelKey
        live: true
    }

    CommentList {
        anchors.fill: parent
        comments: novelList
        showChapter: true
        // The last comment scrolls clear of the shell's floating dock where it lies over the page.
        bottomInset: 24 + page.contentPadding
        onCommentTapped: row => Navigation.push(novelList.readerPath(row))
    }
}
