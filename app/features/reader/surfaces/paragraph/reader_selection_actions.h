#pragma once

#include "features/reader/layout/paragraph_slice.h"

#include <QRgb>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ContinuousReaderColumn;
class PaginatedReaderModel;

// What a text selection can do, as the selection scope calls it (in this order). Each surface fills it for
// its own shape: the continuous reader refreshes the highlights of its loaded chapter blocks after an edit;
// the paginated reader shows only the open chapter, whose highlights come back through the reader state.
struct ReaderSelectionActions {
    std::function<void(int chapterIdx, int start, int end, const QString &color, std::optional<QString> note)>
        createHighlight;
    std::function<void(qint64 id, std::optional<QString> color, std::optional<QString> note)> updateHighlight;
    std::function<void(qint64 id)> deleteHighlight;
    std::function<void(const QVariantMap &row)> shareHighlight;
    std::function<void(QRgb color)> addCustomColor;
    std::function<void(QRgb color)> removeCustomColor;
    std::function<void(const QString &key)> hideBuiltInColor;
    std::function<void(const QString &text)> translate;
    std::function<void(const QString &text, const QString &sentence)> lookUp;
    std::function<void(const QString &text)> searchInBook;
    std::function<void(const QString &text)> speak;
    std::function<void(int chapterIdx, const ParagraphSlice &slice)> readFromHere;
    std::optional<std::function<void(int chapterIdx, int offset)>> speedRead; // absent: not offered
    std::function<void(const QString &text)> ttsRule;
    std::function<void(const QString &text)> termRule;
    // The story companion's entries: a note on the name selected in a chapter, a question about the text.
    std::function<void(int chapterIdx, const QString &text)> characterNote;
    std::function<bool(const QString &text)> characterNoteCandidate; // absent: every one-paragraph text
    std::function<void(const QString &text)> ask;
    // The hold action chosen in the picker, stored as the user's choice.
    std::function<void(const QString &key)> storeHoldAction;
};

// The reader screen's side of the selection actions (its callbacks); the highlight edits answer when stored.
struct ReaderSelectionHost {
    std::function<QCoro::Task<>(int chapterIdx, int start, int end, QString color, std::optional<QString> note)>
        addHighlight;
    std::function<QCoro::Task<>(qint64 id, std::optional<QString> color, std::optional<QString> note)> updateHighlight;
    std::function<QCoro::Task<>(qint64 id)> removeHighlight;
    std::function<QCoro::Task<QVariantList>(int chapterIdx)> loadHighlights;
    std::function<void(const QVariantMap &row)> shareHighlight;
    std::function<void(QRgb color)> addCustomHighlightColor;
    std::function<void(QRgb color)> removeCustomHighlightColor;
    std::function<void(const QString &key)> hideBuiltInHighlightColor;
    std::function<void(const QString &text)> translate;
    std::function<void(const QString &text, const QString &sentence)> lookUp;
    std::function<void(const QString &text)> search;
    std::function<void(const QString &text)> speak;
    std::function<void(int chapterIdx, int paragraphIdx)> readFromParagraph; // displayed numbering
    std::optional<std::function<void(int chapterIdx, int offset)>> speedRead;
    std::function<void(const QString &text)> editSpeechRule;
    std::function<void(const QString &text)> editTermRule;
    std::function<void(int chapterIdx, const QString &text)> characterNote;
    std::function<bool(const QString &text)> characterNoteCandidate;
    std::function<void(const QString &text)> ask;
    std::function<void(const QString &key)> storeHoldAction;
};

ReaderSelectionActions continuousSelectionActions(ContinuousReaderColumn *column, ReaderSelectionHost host);
ReaderSelectionActions paginatedSelectionActions(PaginatedReaderModel *model, ReaderSelectionHost host);
