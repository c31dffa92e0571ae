import QtQuick
import Velmora.L10n
import Velmora.Comments

// Asks before a comment of `comments` goes: the own-comment texts with "Delete", or the administrator's texts
// with "Remove" for another reader's comment. A yes deletes it through the model.
CommentConfirmDialog {
    id: dialog
    property CommentsFeedModel comments
    // Held by id: a comment that arrives live while the dialog is open moves the rows.
    property string commentId: ""
    property bool mine: false
    function ask(row, mine) {
        dialog.commentId = comments ? comments.commentIdAt(row) : ""
        dialog.mine = mine
        open()
    }
    title: mine ? AppLocalizations.of.tr("communityDeleteCommentTitleMine") : AppLocalizations.of.tr("communityDeleteCommentTitleOther")
    body: mine ? AppLocalizations.of.tr("communityDeleteCommentBodyMine") : AppLocalizations.of.tr("communityDeleteCommentBodyOther")
    confirmLabel: mine ? AppLocalizations.of.tr("commonDelete") : AppLocalizations.of.tr("commonRemove")
    onConfirmed: if (comments && commentId !== "") comments.deleteCommentById(commentId)
}
