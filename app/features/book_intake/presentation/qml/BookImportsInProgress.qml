import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.BookIntake

// The "in progress" block of the shelves: a card per task of the import queue, each with its own actions, then
// a card per unfinished server job. Nothing (no height) when both are empty.
Column {
    id: block
    // Models that change card by card (a plain list also does, for a fixed set).
    property var cards: BookIntake.cardsModel
    property var jobCards: BookIntake.jobCardsModel
    readonly property int cardCount: cardRepeater.count
    readonly property int jobCardCount: jobCardRepeater.count
    width: parent ? parent.width : 360
    // The room under the heading and under each card; a shelf may ask for its own.
    property int cardGap: 8
    spacing: cardGap
    visible: cardCount > 0 || jobCardCount > 0
    height: visible ? implicitHeight : 0

    Text {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr("booksInProgress")
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: AppColors.textMuted
    }
    Repeater {
        id: cardRepeater
        model: block.cards
        delegate: ImportCard {
            required property var modelData
            width: block.width
            name: modelData.name
            info: modelData
            onCancelRequested: BookIntake.cancel(modelData.id)
            onDismissRequested: BookIntake.dismiss(modelData.id)
            onPrimaryRequested: (action) => {
                if (action === "ok")
                    BookIntake.confirm(modelData.id)
                else if (action === "retry")
                    BookIntake.retry(modelData.id)
                else if (action === "unlock")
                    passwordDialog.askFor(modelData.id, modelData.name, modelData.wrongPassword === true)
            }
        }
    }
    ComicPasswordDialog {
        id: passwordDialog
        property string taskId
        parent: Overlay.overlay
        anchors.centerIn: parent
        function askFor(id, title, wrong) { taskId = id; ask(title, wrong) }
        onAnswered: (password) => {
            if (password !== null && password !== undefined)
                BookIntake.unlock(taskId, password)
        }
    }
    // Server import jobs. One that ended stays with its outcome until its close icon; "Retry" of a failed job
    // starts over from the import sheet, since a server job cannot be run again from here.
    Repeater {
        id: jobCardRepeater
        model: block.jobCards
        delegate: ImportCard {
            required property var modelData
            width: block.width
            name: modelData.name
            info: modelData
            onDismissRequested: BookIntake.dismissJob(modelData.id)
            onPrimaryRequested: (action) => {
                if (action === "ok") {
                    BookIntake.openBook(modelData.bookKey)
                } else if (action === "retry") {
                    BookIntake.dismissJob(modelData.id)
                    BookIntake.showImportSheet()
                }
            }
        }
    }
}
