#pragma once

#include "features/reader/domain/reader_prefs.h"
#include "features/reader/screen/displayed_text.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/surfaces/curl/chapter_curl.h"
#include "features/reader/surfaces/paragraph/book_link_scope.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class ReaderSelectionScope;
class PaginatedReaderModel;
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

// The reader screen's side of the reading surfaces: what they draw over the shown text (its highlights, the
// place to bring on screen, the links, the page-curl hand-over, the typography and the background), the
// continuous reader's chapter loader and reports, the paginated reader's reports, and the selection's actions.
// The screen lends its reader state, the shown text, its preferences and the moves and notices it owns, so
// every rule runs in tests without a screen.
class ReaderScreenSurfaces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its surfaces")
    // The shown chapter's highlights as the surfaces take them (id, start, end, color, note).
    Q_PROPERTY(QVariantList highlights READ highlights NOTIFY chapterChanged)
    // A place in the shown chapter the surface must bring on screen (an opened highlight, a contents entry, a
    // link or footnote), as a chapter offset within the chapter's text; −1 when there is none, or while a
    // translation is shown (its offsets are those of the loaded text). The surface reports it shown through
    // `pendingHighlightShown()`.
    Q_PROPERTY(int pendingHighlightOffset READ pendingHighlightOffset NOTIFY chapterChanged)
    // The shown chapter's links for the reading surfaces: an imported book's, while its stored text shows.
    Q_PROPERTY(BookLinkScope *bookLinks READ bookLinks CONSTANT)
    // The page-curl hand-over across chapter changes, one per screen.
    Q_PROPERTY(ChapterCurlHandoff *curlHandoff READ curlHandoff CONSTANT)
    // Numbers the surfaces take: fontSize, lineHeight, margin, paragraphSpacing.
    Q_PROPERTY(QVariantMap typography READ typography NOTIFY prefsChanged)
    // The background behind the reading area: kind ("none", "preset", "file"), presetId, fileUrl, opacity.
    Q_PROPERTY(QVariantMap background READ background NOTIFY prefsChanged)

public:
    struct Host {
        // The reader state (none before the screen has one), asked for when needed: the surfaces are attached
        // while the screen is being built, before it starts.
        std::function<std::shared_ptr<ReaderScreenSession>()> session;
        std::function<const ReaderChapterState *()> state;
        std::function<bool()> mounted;
        std::function<bool()> ended;
        std::function<QString()> familyKey;
        // The shown text after the translation view and the text rules (none while no chapter shows), and the
        // rules the continuous column applies itself.
        std::function<const DisplayedTextPipeline::Result *()> displayed;
        std::function<const ReaderTextRules &()> rules;
        std::function<const ReaderPrefs &()> prefs;
        // The screen's controller, handed to the selection entries other areas install.
        std::function<QObject *()> screen;
        // The links of the shown chapter, kept by the screen with the book's navigation.
        std::function<BookLinkScope *()> bookLinks;
        // The progress through the shown chapter and the paragraph at the top (false when it was already so).
        std::function<void(double)> setProgress;
        std::function<bool(int)> setVisibleParagraph;
        // The screen's moves and notices.
        std::function<void(int)> openChapter;
        std::function<void()> chapterBoundaryPassed;
        std::function<void(int, int)> readFromParagraph;
        std::function<void(const QString &)> editSpeechRule;
        std::function<void(const QString &)> snack;
    };
    explicit ReaderScreenSurfaces(Host host, QObject *parent = nullptr);

    QVariantList highlights() const;
    int pendingHighlightOffset() const;
    Q_INVOKABLE void pendingHighlightShown();
    // A highlight asked for over the shown text: refused with a snack while a translation is shown.
    Q_INVOKABLE bool mayAddHighlight();
    BookLinkScope *bookLinks() const { return m_host.bookLinks(); }
    ChapterCurlHandoff *curlHandoff() const { return m_curlHandoff; }
    QVariantMap typography() const;
    QVariantMap background() const;

    // The continuous reader: its chapter loader appends stored chapters only (attach once per column), and
    // its reports of progress, the active chapter and appended chapters.
    Q_INVOKABLE void attachContinuousColumn(QObject *column);
    // The paginated reader: the next chapter's stored title, for the title sheet a curl turns onto past the
    // last sheet (attach once per model).
    Q_INVOKABLE void attachPaginatedModel(QObject *model);
    // Gives a surface's selection scope its actions: highlight edits through the reader state (refused under a
    // translation), read-from-here through speech, palette changes through the reader settings, "Pronounce"
    // through the screen's speech rule editor, and the selection entries later areas install as screen actions
    // ("selectionTranslate", "selectionSpeak", "selectionLookUp", "selectionSearch", "selectionSpeedRead",
    // "selectionTermRule", "selectionShare"; each gets a context map with "text" or the entry's arguments). An
    // entry without a handler is not offered. `surface` is the continuous column or the paginated model.
    Q_INVOKABLE void attachSelectionScope(QObject *scope, QObject *surface);
    // Escape's stop before the bars and leaving: a selection on the shown surface is cleared (its toolbar and
    // popup go with it); false when nothing is selected.
    Q_INVOKABLE bool clearSelection();
    Q_INVOKABLE void continuousProgress(int chapterIdx, double fraction);
    Q_INVOKABLE void continuousActiveChapter(int chapterIdx, const QString &title, const QString &rawContent,
                                             bool fromCache);
    Q_INVOKABLE void continuousPrefetch(int chapterIdx);
    // The continuous reader scrolled a following chapter's start past the middle of the screen.
    Q_INVOKABLE void continuousBoundary(int chapterIdx);
    // A chapter the continuous reader asked for (its end buttons): opened when it exists.
    Q_INVOKABLE void openChapterFromSurface(int chapterIdx) { m_host.openChapter(chapterIdx); }
    // Reports of the reading surface.
    Q_INVOKABLE void setProgress(double fraction);
    Q_INVOKABLE void setVisibleParagraph(int index);
    // The screen's place went back to the chapter's top for a chapter shown anew: the continuous column,
    // which keeps a chapter it already holds where it stands (the open chapter built again), reports its
    // place again.
    void askPlace();

    // Hands the continuous column the text rules again (they changed, or came with a new text).
    void applyColumnRules();
    // The highlights of a chapter the reader state showed, handed back when the continuous reader makes it
    // active again.
    void keepHighlights(int chapterIdx, const QList<HighlightLocal> &highlights);
    // A translation, not the loaded text, is shown.
    bool showingTranslation() const;
    // The paragraph at the top of the paginated reader's shown sheet, none without that reader.
    std::optional<int> pagedShownParagraph() const;

signals:
    void chapterChanged();
    void prefsChanged();

private:
    Host m_host;
    QPointer<PaginatedReaderModel> m_pages;
    ChapterCurlHandoff *m_curlHandoff = nullptr;
    QPointer<QObject> m_column;
    QPointer<ReaderSelectionScope> m_selectionScope; // the shown surface's
    // Highlights of the chapters the continuous reader holds, by chapter, handed back with the active chapter.
    QHash<int, QList<HighlightLocal>> m_blockHighlights;
};
