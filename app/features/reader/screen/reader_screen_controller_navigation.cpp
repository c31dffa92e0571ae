// The reader screen's navigation and position: chapter moves, jumps that leave their way back with the places
// (reader_screen_places) and the progress the surfaces report.
#include "features/reader/screen/reader_screen_controller.h"

#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"

#include <QPointer>
#include <cmath>

using namespace ReaderScreenRules;

// ---- navigation ----

void ReaderScreenController::goToChapter(int idx)
{
    const ReaderChapterState *s = currentState();
    if (!m_session || idx < 0 || (s && s->chapterCount > 0 && idx >= s->chapterCount))
        return;
    m_session->goToChapter(idx);
}

void ReaderScreenController::goToAdjacentChapter(bool next)
{
    // A chapter move opens the chapter at its top, the previous one too.
    const ReaderChapterState *s = currentState();
    if (!s || m_session->status() != ReaderScreenSession::Status::data)
        return;
    if (next && s->chapterIdx < s->chapterCount - 1)
        m_session->goToChapter(s->chapterIdx + 1, 0.0);
    else if (!next && s->chapterIdx > 0)
        m_session->goToChapter(s->chapterIdx - 1, 0.0);
}

bool ReaderScreenController::turnOutOfChapter(int fromChapter, bool forward)
{
    // A turn goes on from the chapter the pages show; once the reader has moved on, it has nothing to leave.
    const ReaderChapterState *s = currentState();
    if (!s || s->chapterIdx != fromChapter || m_session->status() != ReaderScreenSession::Status::data)
        return false;
    const int target = fromChapter + (forward ? 1 : -1);
    if (target < 0 || target >= s->chapterCount)
        return false;
    // Turning back past a chapter's first page shows the previous chapter's last one.
    m_session->goToChapter(target, forward ? 0.0 : 1.0);
    return true;
}

bool ReaderScreenController::goToChapterNumber(const QString &text)
{
    const ReaderChapterState *s = currentState();
    if (!s || !mounted())
        return false;
    const std::optional<int> n = parseGoToChapter(text, s->chapterCount);
    if (!n || *n - 1 == s->chapterIdx)
        return false;
    m_session->goToChapter(*n - 1);
    return true;
}

QCoro::Task<QString> ReaderScreenController::chapterTitleFor(int chapterIdx)
{
    if (!m_session)
        co_return QString();
    std::shared_ptr<ReaderScreenSession> session = m_session;
    co_return co_await session->chapterTitleFor(chapterIdx);
}

void ReaderScreenController::showPlace(int chapterIdx, int start, int end)
{
    const ReaderChapterState *s = currentState();
    if (!s || s->chapterIdx != chapterIdx || showingTranslation() || start < 0)
        return;
    m_session->jumpToHighlight(chapterIdx, start, false);
    SearchMatchMarks::instance().setMark(SearchMatchMark{chapterIdx, start, std::max(start, end)});
    m_searchMark.start(clock(), std::chrono::milliseconds(kPlaceMarkMs), [] { SearchMatchMarks::instance().clear(); });
}

void ReaderScreenController::jumpToMark(int chapterIdx, const QVariant &scrollPercent, const QVariant &highlightOffset)
{
    const ReaderChapterState *s = currentState();
    if (!m_session || chapterIdx < 0)
        return;
    const bool hasOffset = highlightOffset.isValid() && !highlightOffset.isNull();
    const bool hasPercent = scrollPercent.isValid() && !scrollPercent.isNull();
    if (hasOffset)
        m_session->jumpToHighlight(chapterIdx, highlightOffset.toInt(), false);
    else if (!s || chapterIdx != s->chapterIdx || !hasPercent)
        m_session->goToChapter(chapterIdx, hasPercent ? std::optional<double>(scrollPercent.toDouble()) : std::nullopt);
    else
        m_session->jumpToScrollPercent(scrollPercent.toDouble());
}

// ---- moves that leave a way back ----

void ReaderScreenController::seekInChapter(double fraction)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    const double old = m_chapterProgress;
    if (seekRemembers(old, fraction))
        m_places->remember({s->chapterIdx, old, s->chapterTitle});
    setChapterProgressValue(fraction);
    m_session->jumpToScrollPercent(fraction);
    if (m_bars->shown())
        m_bars->scheduleHide();
}

void ReaderScreenController::jumpInBook(int chapterIdx, int offset)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    m_places->rememberShown();
    m_session->jumpToHighlight(chapterIdx, offset, true);
}

void ReaderScreenController::showSearchHit(int chapterIdx, int start, int end, bool keepPlace)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_session || !mounted())
        return;
    if (keepPlace)
        m_places->rememberShown();
    m_session->jumpToHighlight(chapterIdx, start, true);
    SearchMatchMarks::instance().setMark(SearchMatchMark{chapterIdx, start, std::max(start, end)});
    m_searchMark.start(clock(), std::chrono::milliseconds(kSearchMarkMs), [] { SearchMatchMarks::instance().clear(); });
}

void ReaderScreenController::clearSearchMark()
{
    m_searchMark.cancel();
    SearchMatchMarks::instance().clear();
}

// ---- position ----

void ReaderScreenController::setChapterProgressValue(double value)
{
    if (value == m_chapterProgress)
        return;
    m_chapterProgress = value;
    emit progressChanged();
}
