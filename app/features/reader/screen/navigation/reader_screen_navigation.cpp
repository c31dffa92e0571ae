/*
 * Turns the reader's move requests into calls on the host's session, after checking that a chapter
 * is shown and the target makes sense. Moves that leave a way back store the current place first,
 * because the session call may change what is shown. Search hits and places to point out also go
 * through mark(), which hands the range to the shared SearchMatchMarks and starts a timer that
 * clears it. The page reports where it painted that range through a callback, and the rectangle
 * that comes back decides where the chips sit.
 */
#include "features/reader/screen/navigation/reader_screen_navigation.h"

#include "features/reader/surfaces/paragraph/search_match_marks.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <utility>

using namespace ReaderScreenRules;

ReaderScreenNavigation::ReaderScreenNavigation(Host host, QObject *parent) : QObject(parent), m_host(std::move(host))
{
    // The page reports the match from wherever it paints; the rectangle is taken on this object's thread.
    QPointer<ReaderScreenNavigation> self(this);
    // The callback can outlive this object, so it holds a QPointer, which is tested again inside
    // the queued call because the object may go between posting and running.
    SearchMatchMarks::instance().markShown = [self](const QRectF &rect) {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, rect] {
                if (self)
                    self->onSearchMatchShown(rect);
            }, Qt::QueuedConnection);
    };
}

ReaderScreenNavigation::~ReaderScreenNavigation()
{
    SearchMatchMarks::instance().markShown = {};
}

void ReaderScreenNavigation::onSearchMatchShown(const QRectF &sceneRect)
{
    // The report arrives through the event queue, so the mark may have been cleared meanwhile; a
    // rectangle stored then would have no mark behind it.
    if (SearchMatchMarks::instance().mark())
        setSearchMatchRect(sceneRect);
}

bool ReaderScreenNavigation::chipsAtTop(bool hitBarWanted, bool paginated, double screenHeight, double bottomLimit) const
{
    if (!hitBarWanted || !paginated || m_searchMatchRect.isEmpty())
        return false;
    // With a screen height of 800 and a bottom limit of 60 the threshold is 800 - 76 - 150 = 574:
    // a match ending at 600 sends the chips to the top, one ending at exactly 574 does not.
    return m_searchMatchRect.bottom() > screenHeight - (bottomLimit + 16) - 150;
}

void ReaderScreenNavigation::setSearchMatchRect(const QRectF &rect)
{
    // An unchanged rectangle emits nothing, so repeated paints of the same match do not
    // re-evaluate the bindings.
    if (rect == m_searchMatchRect)
        return;
    m_searchMatchRect = rect;
    emit searchMatchRectChanged();
}

const ReaderChapterState *ReaderScreenNavigation::shown() const
{
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    if (!session || !session->state())
        return nullptr;
    // Points into the session's own state, so use it before a move that may replace that state. A
    // non-null result also means there is a session, which is why callers then use
    // m_host.session() without testing it.
    return &*session->state();
}

void ReaderScreenNavigation::mark(int chapterIdx, int start, int end, int ms)
{
    // The old rectangle belongs to the previous hit; left in place, it would position the chips
    // until the page reports the new one.
    setSearchMatchRect({});
    // A hit's offsets are the original text's: over a translation they would mark other words, so nothing is.
    if (m_host.showingTranslation())
        SearchMatchMarks::instance().clear();
    else
        SearchMatchMarks::instance().setMark(SearchMatchMark{chapterIdx, start, std::max(start, end)});
    m_searchMark.start(m_host.clock(), std::chrono::milliseconds(ms), [this] {
        SearchMatchMarks::instance().clear();
        setSearchMatchRect({});
    });
}

// ---- chapters ----

void ReaderScreenNavigation::goToChapter(int idx)
{
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    const ReaderChapterState *s = shown();
    // The upper bound is checked only when a chapter is shown and its count is known; otherwise
    // any index from 0 up goes to the session.
    if (!session || idx < 0 || (s && s->chapterCount > 0 && idx >= s->chapterCount))
        return;
    session->goToChapter(idx);
}

void ReaderScreenNavigation::goToAdjacentChapter(bool next)
{
    // Going back is reading backwards: the previous chapter opens at its end. The next one opens where this
    // session left it, else at its start (the reader remembers that place, so no fraction is given).
    const ReaderChapterState *s = shown();
    if (!s || m_host.session()->status() != ReaderScreenSession::Status::data)
        return;
    if (next && s->chapterIdx < s->chapterCount - 1)
        m_host.session()->goToChapter(s->chapterIdx + 1, std::nullopt);
    else if (!next && s->chapterIdx > 0)
        m_host.session()->goToChapter(s->chapterIdx - 1, 1.0);
}

bool ReaderScreenNavigation::turnOutOfChapter(int fromChapter, bool forward)
{
    // A turn goes on from the chapter the pages show; once the reader has moved on, it has nothing to leave.
    const ReaderChapterState *s = shown();
    if (!s || s->chapterIdx != fromChapter || m_host.session()->status() != ReaderScreenSession::Status::data)
        return false;
    // The forward turn asks for fraction 0.0, unlike goToAdjacentChapter(), which gives none: a
    // page turn has to land on the first page even if the chapter was left halfway.
    const int target = fromChapter + (forward ? 1 : -1);
    if (target < 0 || target >= s->chapterCount)
        return false;
    // Turning back past a chapter's first page shows the previous chapter's last one.
    m_host.session()->goToChapter(target, forward ? 0.0 : 1.0);
    return true;
}

bool ReaderScreenNavigation::goToChapterNumber(const QString &text)
{
    const ReaderChapterState *s = shown();
    if (!s || !m_host.mounted())
        return false;
    const std::optional<int> n = parseGoToChapter(text, s->chapterCount);
    // The parsed number counts from 1 and chapters from 0, so 5 opens index 4. Naming the chapter
    // already shown returns false, as nothing moves.
    if (!n || *n - 1 == s->chapterIdx)
        return false;
    m_host.session()->goToChapter(*n - 1);
    return true;
}

// ---- places in the book ----

void ReaderScreenNavigation::showPlace(int chapterIdx, int start, int end)
{
    const ReaderChapterState *s = shown();
    if (!s || s->chapterIdx != chapterIdx || m_host.showingTranslation() || start < 0)
        return;
    m_host.session()->jumpToHighlight(chapterIdx, start, false);
    mark(chapterIdx, start, end, kPlaceMarkMs);
}

void ReaderScreenNavigation::jumpToMark(int chapterIdx, const QVariant &scrollPercent, const QVariant &highlightOffset)
{
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    const ReaderChapterState *s = shown();
    if (!session || chapterIdx < 0)
        return;
    // An undefined or null from QML would convert to 0, which is a real offset and a real
    // fraction, so presence is tested before any conversion.
    const bool hasOffset = highlightOffset.isValid() && !highlightOffset.isNull();
    const bool hasPercent = scrollPercent.isValid() && !scrollPercent.isNull();
    // The offset wins over the fraction. With chapter 3 open and no offset, (3, 0.4) scrolls in
    // place, (5, 0.4) opens chapter 5 at 0.4, and (3, none) goes through goToChapter() without a
    // fraction.
    if (hasOffset)
        session->jumpToHighlight(chapterIdx, highlightOffset.toInt(), false);
    else if (!s || chapterIdx != s->chapterIdx || !hasPercent)
        session->goToChapter(chapterIdx, hasPercent ? std::optional<double>(scrollPercent.toDouble()) : std::nullopt);
    else
        session->jumpToScrollPercent(scrollPercent.toDouble());
}

void ReaderScreenNavigation::refreshHighlights()
{
    if (const std::shared_ptr<ReaderScreenSession> session = m_host.session())
        session->refreshCurrentHighlights();
}

// ---- moves that leave a way back ----

void ReaderScreenNavigation::seekInChapter(double fraction)
{
    const ReaderChapterState *s = shown();
    if (!s)
        return;
    // Read before setProgress() overwrites it; the way back needs the place the reader is leaving,
    // and seekRemembers() compares the two.
    const double old = m_host.progress();
    if (seekRemembers(old, fraction))
        m_host.remember({s->chapterIdx, old, s->chapterTitle});
    m_host.setProgress(fraction);
    m_host.session()->jumpToScrollPercent(fraction);
    m_host.seeked();
}

void ReaderScreenNavigation::jumpInBook(int chapterIdx, int offset)
{
    if (!shown())
        return;
    m_host.rememberShown();
    m_host.session()->jumpToHighlight(chapterIdx, offset, true);
}

void ReaderScreenNavigation::showSearchHit(int chapterIdx, int start, int end, bool keepPlace)
{
    if (!shown() || !m_host.mounted())
        return;
    // Has to come before the jump, or the way back could lead to the hit itself.
    if (keepPlace)
        m_host.rememberShown();
    m_host.session()->jumpToHighlight(chapterIdx, start, true);
    mark(chapterIdx, start, end, kSearchMarkMs);
}

void ReaderScreenNavigation::markSearchHit(int chapterIdx, int start, int end)
{
    if (m_host.mounted())
        mark(chapterIdx, start, end, kSearchMarkMs);
}

void ReaderScreenNavigation::clearSearchMark()
{
    // Without this, the timer of the cleared mark would still be running and could wipe one set
    // later.
    m_searchMark.cancel();
    SearchMatchMarks::instance().clear();
    setSearchMatchRect({});
}
