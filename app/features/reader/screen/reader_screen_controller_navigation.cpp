// The reader screen's navigation and position: chapter moves, jumps with their way back (the return chip), the
// server's position (the remote chip) and the progress the surfaces report.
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

// ---- return and remote places ----

QString ReaderScreenController::returnChipText() const
{
    if (m_returnPlaces.isEmpty())
        return QString();
    const ReturnPlace &p = m_returnPlaces.constLast();
    const QString title = p.title.trimmed().isEmpty() ? L10n::libraryChapterNumber(qint64(p.chapterIdx) + 1) : p.title;
    return L10n::readerLinkBack(title);
}

QString ReaderScreenController::remoteChipText() const
{
    if (!m_remotePlace)
        return QString();
    const QString title = m_remotePlaceTitle.isEmpty() ? L10n::libraryChapterNumber(qint64(m_remotePlace->index) + 1)
                                                       : m_remotePlaceTitle;
    return L10n::readerRemoteProgressContinue(title);
}

void ReaderScreenController::pushReturnPlace(ReturnPlace place)
{
    ReaderScreenRules::pushReturnPlace(m_returnPlaces, std::move(place));
    emit placesChanged();
    armReturnChip();
}

void ReaderScreenController::armReturnChip()
{
    m_returnChip.cancel();
    if (m_screenReader)
        return;
    m_returnChip.start(clock(), std::chrono::milliseconds(kReturnChipMs), [this] {
        if (!mounted())
            return;
        m_returnPlaces.clear();
        emit placesChanged();
    });
}

void ReaderScreenController::seekInChapter(double fraction)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    const double old = m_chapterProgress;
    if (seekRemembers(old, fraction))
        pushReturnPlace({s->chapterIdx, old, s->chapterTitle});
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
    pushReturnPlace({s->chapterIdx, m_chapterProgress, s->chapterTitle});
    m_session->jumpToHighlight(chapterIdx, offset, true);
}

void ReaderScreenController::showSearchHit(int chapterIdx, int start, int end, bool keepPlace)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_session || !mounted())
        return;
    if (keepPlace)
        pushReturnPlace({s->chapterIdx, m_chapterProgress, s->chapterTitle});
    m_session->jumpToHighlight(chapterIdx, start, true);
    SearchMatchMarks::instance().setMark(SearchMatchMark{chapterIdx, start, std::max(start, end)});
    m_searchMark.start(clock(), std::chrono::milliseconds(kSearchMarkMs), [] { SearchMatchMarks::instance().clear(); });
}

void ReaderScreenController::clearSearchMark()
{
    m_searchMark.cancel();
    SearchMatchMarks::instance().clear();
}

void ReaderScreenController::returnFromJump()
{
    if (m_returnPlaces.isEmpty())
        return;
    const ReturnPlace place = m_returnPlaces.takeLast();
    emit placesChanged();
    if (m_returnPlaces.isEmpty())
        m_returnChip.cancel();
    else
        armReturnChip();
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == place.chapterIdx)
        m_session->jumpToScrollPercent(place.fraction);
    else
        m_session->goToChapter(place.chapterIdx, place.fraction, true);
}

void ReaderScreenController::dismissReturnChip()
{
    m_returnChip.cancel();
    m_returnPlaces.clear();
    emit placesChanged();
}

void ReaderScreenController::checkRemoteProgress()
{
    if (!mounted() || !m_session)
        return;
    const qint64 now = clock().monotonicMs();
    if (m_lastRemoteCheckMs && now - *m_lastRemoteCheckMs < kRemoteCheckThrottleMs)
        return;
    m_lastRemoteCheckMs = now;
    auto task = runRemoteCheck();
    Q_UNUSED(task);
}

QCoro::Task<> ReaderScreenController::runRemoteCheck()
{
    QPointer<ReaderScreenController> self(this);
    std::shared_ptr<ReaderScreenSession> session = m_session;
    auto check = session->checkRemoteProgress();
    const std::optional<RemoteReadingPosition> position = co_await std::move(check);
    if (!self || !self->mounted() || !position)
        co_return;
    const ReaderChapterState *s = self->currentState();
    if (!s)
        co_return;
    const bool differs = position->index != s->chapterIdx
                      || std::abs(position->fraction - self->m_chapterProgress) >= 0.02 - 1e-9;
    if (!differs)
        co_return;
    auto title = session->chapterTitleFor(position->index);
    const QString placeTitle = co_await std::move(title);
    if (!self || !self->mounted())
        co_return;
    self->m_remotePlace = position;
    self->m_remotePlaceTitle = placeTitle;
    emit self->placesChanged();
    self->m_remoteChip.cancel();
    if (!self->m_screenReader)
        self->m_remoteChip.start(self->clock(), std::chrono::milliseconds(kRemoteChipMs),
                                 [raw = self.data()] { raw->dismissRemoteChip(); });
}

void ReaderScreenController::dismissRemoteChip()
{
    m_remoteChip.cancel();
    if (mounted() && m_remotePlace) {
        m_remotePlace.reset();
        emit placesChanged();
    }
}

void ReaderScreenController::takeRemotePlace()
{
    if (!m_remotePlace)
        return;
    const RemoteReadingPosition position = *m_remotePlace;
    m_remoteChip.cancel();
    m_remotePlace.reset();
    if (const ReaderChapterState *s = currentState())
        pushReturnPlace({s->chapterIdx, m_chapterProgress, s->chapterTitle});
    else
        emit placesChanged();
    m_session->goToRemotePosition(position);
}

// ---- position ----

void ReaderScreenController::setChapterProgressValue(double value)
{
    if (value == m_chapterProgress)
        return;
    m_chapterProgress = value;
    emit progressChanged();
}

void ReaderScreenController::setProgress(double fraction)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    setChapterProgressValue(fraction);
    m_session->saveProgress(s->chapterIdx, fraction);
}

void ReaderScreenController::setVisibleParagraph(int index)
{
    if (index == m_visibleParagraph)
        return;
    m_visibleParagraph = index;
    emit progressChanged();
    if (const ReaderChapterState *shown = currentState()) {
        // A bilingual view shows two paragraphs for each source paragraph.
        const ParagraphIndexMap map = m_displayed ? m_displayed->paragraphMap : ParagraphIndexMap();
        emit ReaderScreenHooks::instance().readingPlaceChanged(familyKey(), shown->chapterIdx, map.toMono(index));
    }
}
