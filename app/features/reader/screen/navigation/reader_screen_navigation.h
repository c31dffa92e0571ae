#pragma once

#include "core/platform/clock_timer.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

// The reader screen's moves: to a chapter (by index, the neighbour, a page turn past its end, the go-to
// field's number), within the shown one (the scrubber), and jumps in the book (a link, a search hit, a mark),
// leaving the way back with the screen's places where the move asks for it. A search hit and a place the
// speed reader left are marked for a moment. The screen lends its clock, whether it is open, its reader state,
// the progress through the shown chapter, the way back and the bars, so every rule runs in tests without a
// screen.
class ReaderScreenNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its navigation")
    // Where the page drew the marked search match (scene coordinates), empty until it is drawn; cleared when a
    // hit is marked anew.
    Q_PROPERTY(QRectF searchMatchRect READ searchMatchRect NOTIFY searchMatchRectChanged)

public:
    struct Host {
        std::function<Clock &()> clock;
        std::function<bool()> mounted;
        // The reader state the moves go through (none before the screen has one).
        std::function<std::shared_ptr<ReaderScreenSession>()> session;
        // Whether a translation is shown, and the progress through the shown chapter, read and set.
        std::function<bool()> showingTranslation;
        std::function<double()> progress;
        std::function<void(double)> setProgress;
        // The way back: a given place, or the shown one.
        std::function<void(ReaderScreenRules::ReturnPlace)> remember;
        std::function<void()> rememberShown;
        // The scrubber moved the reader: shown bars hide a moment later.
        std::function<void()> seeked;
    };
    explicit ReaderScreenNavigation(Host host, QObject *parent = nullptr);
    ~ReaderScreenNavigation() override;

    QRectF searchMatchRect() const { return m_searchMatchRect; }
    // The page drew the marked match there.
    void onSearchMatchShown(const QRectF &sceneRect);
    // Whether the chips and the hit bar go to the top of the screen: only with the hit bar up, in the paginated
    // reader, when the match's bottom lies within 150 px above the chips' place (it would be hidden by them).
    Q_INVOKABLE bool chipsAtTop(bool hitBarWanted, bool paginated, double screenHeight, double bottomLimit) const;

    Q_INVOKABLE void goToChapter(int idx);
    Q_INVOKABLE void goToAdjacentChapter(bool next);
    // A page turn past the first or last page of `fromChapter`: the neighbouring chapter at its first page, or
    // going back at its last. False when the reader no longer shows that chapter or there is none there.
    Q_INVOKABLE bool turnOutOfChapter(int fromChapter, bool forward);
    // The go-to field's text; true when it moved the reader.
    Q_INVOKABLE bool goToChapterNumber(const QString &text);
    Q_INVOKABLE void seekInChapter(double fraction);
    Q_INVOKABLE void jumpInBook(int chapterIdx, int offset);
    // Shows a search hit: jumps to its start and marks the range for a moment. `keepPlace` leaves the way back
    // (the first hit picked from the list); stepping through the hits does not.
    Q_INVOKABLE void showSearchHit(int chapterIdx, int start, int end, bool keepPlace);
    Q_INVOKABLE void clearSearchMark();
    // Marks a search hit the reader was opened at (the route's jump takes it there).
    void markSearchHit(int chapterIdx, int start, int end);
    // A place chosen in the bookmark sheet: a highlight's offset, else the chapter at a fraction (in place when
    // it is the open chapter), else the chapter's start.
    Q_INVOKABLE void jumpToMark(int chapterIdx, const QVariant &scrollPercent, const QVariant &highlightOffset);
    // The bookmark sheet has closed: a highlight recoloured, noted or deleted there is drawn as stored.
    Q_INVOKABLE void refreshHighlights();
    // Brings a place of the shown chapter on screen without a return chip (leaving speed reading) and marks
    // its range [start, end) for a moment, so the eye finds the word it left; nothing for another chapter or
    // while a translation is shown (its offsets are not the loaded text's).
    void showPlace(int chapterIdx, int start, int end);

signals:
    void searchMatchRectChanged();

private:
    void setSearchMatchRect(const QRectF &rect);
    // The shown chapter, none while none shows.
    const ReaderChapterState *shown() const;
    // Marks [start, end) of a chapter for `ms`.
    void mark(int chapterIdx, int start, int end, int ms);

    Host m_host;
    ClockTimer m_searchMark;
    QRectF m_searchMatchRect;
};
