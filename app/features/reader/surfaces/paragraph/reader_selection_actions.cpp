/*
 * Builds the tables of actions a text selection calls, their closures sharing one copy of the
 * host's callbacks. Both factories start from commonActions, which forwards whatever needs no
 * surface, then add highlight edits, sharing and reading from a place. In the continuous reader an
 * edit goes through reloadBlocks, which waits for it and then pushes fresh highlights into the
 * column; in the paginated reader the edit is only handed to the host. The column and the model
 * are held through QPointer, because closures and suspended coroutines can outlive them.
 */
#include "features/reader/surfaces/paragraph/reader_selection_actions.h"

#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"

#include <QPointer>
#include <algorithm>
#include <memory>

namespace {

ReaderSelectionActions commonActions(const std::shared_ptr<ReaderSelectionHost> &host)
{
    // An entry the host leaves empty stays empty: the selection toolbar does not offer it.
    ReaderSelectionActions a;
    if (host->shareHighlight)
        a.shareHighlight = [host](const QVariantMap &row) { host->shareHighlight(row); };
    if (host->addCustomHighlightColor)
        a.addCustomColor = [host](QRgb c) { host->addCustomHighlightColor(c); };
    if (host->removeCustomHighlightColor)
        a.removeCustomColor = [host](QRgb c) { host->removeCustomHighlightColor(c); };
    if (host->hideBuiltInHighlightColor)
        a.hideBuiltInColor = [host](const QString &k) { host->hideBuiltInHighlightColor(k); };
    if (host->translate)
        a.translate = [host](const QString &t) { host->translate(t); };
    if (host->lookUp)
        a.lookUp = [host](const QString &t, const QString &s) { host->lookUp(t, s); };
    if (host->search)
        a.searchInBook = [host](const QString &t) { host->search(t); };
    if (host->speak)
        a.speak = [host](const QString &t) { host->speak(t); };
    if (host->editSpeechRule)
        a.ttsRule = [host](const QString &t) { host->editSpeechRule(t); };
    if (host->editTermRule)
        a.termRule = [host](const QString &t) { host->editTermRule(t); };
    if (host->characterNote)
        a.characterNote = [host](int c, const QString &t) { host->characterNote(c, t); };
    if (host->characterNoteCandidate)
        a.characterNoteCandidate = [host](const QString &t) { return host->characterNoteCandidate(t); };
    if (host->ask)
        a.ask = [host](const QString &t) { host->ask(t); };
    if (host->storeHoldAction)
        a.storeHoldAction = [host](const QString &k) { host->storeHoldAction(k); };
    // The optional itself says whether speed reading is offered, so it is tested here and
    // unwrapped in the closure before the call.
    if (host->speedRead)
        a.speedRead = [host](int c, int offset) { (*host->speedRead)(c, offset); };
    return a;
}

// Reloads the highlights of the given chapters' blocks one after another, after the edit was stored.
QCoro::Task<> reloadBlocks(QPointer<ContinuousReaderColumn> column, std::shared_ptr<ReaderSelectionHost> host,
                           QCoro::Task<> edit, std::optional<int> onlyChapter)
{
    // Loading before the edit is done could bring back the old rows. The parameters are taken by
    // value so that they stay in the coroutine frame across this wait, after the caller has
    // returned.
    co_await edit;
    if (!column)
        co_return;
    // The chapter numbers are collected first: the column's blocks may change while a load is
    // awaited, and a loop over the live list could then be left with dangling iterators.
    QList<int> chapters;
    if (onlyChapter)
        chapters << *onlyChapter;
    else
        for (const ContinuousBlock &b : column->blocks())
            chapters << b.chapterIdx;
    for (int c : chapters) {
        auto load = host->loadHighlights(c);
        const QVariantList rows = co_await load;
        // The column can be destroyed during any of the loads, so it is tested again after each
        // wait.
        if (!column)
            co_return;
        column->setBlockHighlights(c, rows); // a block dropped meanwhile: nothing
    }
}

// A highlight is shared with the words the reader shows for it: its range cut from the chapter text as
// displayed (after the text rules), when that chapter is on screen, with the chapter's title.
void shareShown(const std::shared_ptr<ReaderSelectionHost> &host, QVariantMap row, int chapterIdx,
                const QString *content, const QString &chapterTitle)
{
    if (content && !content->isEmpty()) {
        const int length = int(content->size());
        // The start is clamped first because it is the lower bound for the end. In a text of 100
        // characters, 90 to 120 becomes 90 to 100 and quotes ten characters. An end before the
        // start gives an empty quote; a negative length would make mid() return the whole rest of
        // the text.
        const int start = std::clamp(row.value(QStringLiteral("start")).toInt(), 0, length);
        const int end = std::clamp(row.value(QStringLiteral("end")).toInt(), start, length);
        row.insert(QStringLiteral("shownQuote"), content->mid(start, end - start));
        row.insert(QStringLiteral("chapterTitle"), chapterTitle);
    }
    row.insert(QStringLiteral("chapterIdx"), chapterIdx);
    host->shareHighlight(row);
}

} // namespace

ReaderSelectionActions continuousSelectionActions(ContinuousReaderColumn *column, ReaderSelectionHost hostIn)
{
    auto host = std::make_shared<ReaderSelectionHost>(std::move(hostIn));
    QPointer<ContinuousReaderColumn> view(column);
    ReaderSelectionActions a = commonActions(host);
    // The host's edit is called while the arguments are built, and reloadBlocks then awaits its
    // task. The chapter is known here, so a single block is reloaded.
    a.createHighlight = [host, view](int c, int start, int end, const QString &color, std::optional<QString> note) {
        reloadBlocks(view, host, host->addHighlight(c, start, end, color, note), c);
    };
    // An id does not tell its chapter, so every loaded block is refreshed: with chapters 4, 5 and
    // 6 loaded, that is three loads in turn.
    a.updateHighlight = [host, view](qint64 id, std::optional<QString> color, std::optional<QString> note) {
        reloadBlocks(view, host, host->updateHighlight(id, color, note), std::nullopt);
    };
    a.deleteHighlight = [host, view](qint64 id) {
        reloadBlocks(view, host, host->removeHighlight(id), std::nullopt);
    };
    a.readFromHere = [view](int c, const ParagraphSlice &slice) {
        if (view)
            view->readFromSlice(c, slice.start);
    };
    // Replaces the plain forwarding from commonActions. If the column is gone or the row's chapter
    // has no block, the row is still shared, just without quote and title.
    if (host->shareHighlight)
        a.shareHighlight = [host, view](const QVariantMap &row) {
            const int c = row.value(QStringLiteral("chapterIdx")).toInt();
            if (view)
                for (const ContinuousBlock &b : view->blocks())
                    if (b.chapterIdx == c) {
                        shareShown(host, row, c, &b.content, b.chapterTitle);
                        return;
                    }
            shareShown(host, row, c, nullptr, QString());
        };
    // The column is also the context object, so the connection ends with it. Each call of this
    // factory for the same column adds one more connection, and the callback runs once for each.
    if (host->readFromParagraph)
        QObject::connect(column, &ContinuousReaderColumn::readFromParagraph, column,
                         [host](int c, int p) { host->readFromParagraph(c, p); });
    return a;
}

ReaderSelectionActions paginatedSelectionActions(PaginatedReaderModel *model, ReaderSelectionHost hostIn)
{
    auto host = std::make_shared<ReaderSelectionHost>(std::move(hostIn));
    QPointer<PaginatedReaderModel> view(model);
    ReaderSelectionActions a = commonActions(host);
    // The open chapter's highlights come back through the reader state: nothing is reloaded here.
    a.createHighlight = [host](int c, int start, int end, const QString &color, std::optional<QString> note) {
        host->addHighlight(c, start, end, color, note);
    };
    a.updateHighlight = [host](qint64 id, std::optional<QString> color, std::optional<QString> note) {
        host->updateHighlight(id, color, note);
    };
    a.deleteHighlight = [host](qint64 id) { host->removeHighlight(id); };
    if (host->shareHighlight)
        a.shareHighlight = [host, view](const QVariantMap &row) {
            // A page shows one chapter: the highlights it holds are that chapter's.
            if (!view) {
                shareShown(host, row, row.value(QStringLiteral("chapterIdx")).toInt(), nullptr, QString());
                return;
            }
            // Kept in a local because shareShown reads the text through a pointer.
            const QString content = view->property("content").toString();
            shareShown(host, row, view->property("chapterIdx").toInt(), &content,
                       view->property("chapterTitle").toString());
        };
    // The chapter argument is ignored in favour of the model's open chapter. The slice's start is
    // turned into a paragraph index by slicing the current content again.
    a.readFromHere = [view, host](int, const ParagraphSlice &slice) {
        if (!view)
            return;
        const QList<ParagraphSlice> slices = sliceParagraphs(view->property("content").toString());
        // An empty paragraph counts as one character wide, or no start could fall inside it. With
        // slices 0 to 10 and 12 to 12, a start of 12 gives index 1, while 11 lies in the gap and
        // starts nothing.
        for (int i = 0; i < slices.size(); ++i)
            if (slice.start >= slices[i].start && slice.start < std::max(slices[i].end, slices[i].start + 1)) {
                host->readFromParagraph(view->property("chapterIdx").toInt(), i);
                return;
            }
    };
    return a;
}
