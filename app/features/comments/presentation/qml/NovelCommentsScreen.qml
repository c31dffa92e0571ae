import QtQuick
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// "/novel/:key/comments": every chapter's comments of one novel, newest first and live; a tapped comment
// opens the reader at its chapter.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/novel/:key/comments"
    title: AppLocalizations.of.tr("communityDiscussionsTitle")

    CommentsFeedModel {
        id: novelList
        objectName: "novelComments"
        novelKey: page.args && page.args.key ? page.args.key : ""
        live: true
    }

    CommentList {
        anchors.fill: parent
        comments: novelList
        showChapter: true
        onCommentTapped: row => Navigation.push(novelList.readerPath(row))
    }
}
