// The reader screen's navigation and position: chapter moves, jumps with their way back (the return chip), the
// server's position (the remote chip), the progress the surfaces report, and chapter swipes and two-finger
// gestures.
#include "features/reader/screen/reader_screen_controller.h"

#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTouchEvent>
#include <cmath>

using namespace ReaderScreenRules;

namespace {

constexpr double kSwipeEdgeGuard = 36;
constexpr double kSwipeStart = 8;
constexpr double kSwipeDominance = 1.4;
constexpr double kSwipeCommit = 72;
constexpr double kSwipeFlingSpeed = 600;
constexpr double kSwipeFlingMin = 36;
constexpr double kTogetherMs = 200;

} // namespace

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
    if (barsShown())
        scheduleHide();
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

// ---- chapter swipe ----

void ReaderScreenController::setSwipeHint(QVariantMap hint)
{
    if (hint == m_swipeHint)
        return;
    m_swipeHint = std::move(hint);
    emit swipeHintChanged();
}

void ReaderScreenController::resetSwipe()
{
    m_swipeStart.reset();
    m_swipeDx = 0;
    m_swipeDy = 0;
    m_swipeArmed = false;
    setSwipeHint({});
}

void ReaderScreenController::pointerDown(int id, double timeMs)
{
    bool together = false;
    for (double t : std::as_const(m_pointerDownTimes))
        if (std::abs(t - timeMs) <= kTogetherMs)
            together = true;
    m_pointerDownTimes.insert(id, timeMs);
    pointerActivity();
    if (together) {
        m_multiTouch = true;
        m_swipeStart.reset();
        setSwipeHint({});
    } else {
        m_multiTouch = false;
    }
}

void ReaderScreenController::pointerUp(int id)
{
    m_pointerDownTimes.remove(id);
}

void ReaderScreenController::watchPointers(QQuickItem *area)
{
    if (!area)
        return;
    if (area->window())
        area->window()->installEventFilter(this);
    connect(area, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (window)
            window->installEventFilter(this);
    });
}

bool ReaderScreenController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        for (const QEventPoint &p : static_cast<QTouchEvent *>(event)->points()) {
            if (p.state() == QEventPoint::Pressed)
                pointerDown(p.id(), double(p.timestamp()));
            else if (p.state() == QEventPoint::Released)
                pointerUp(p.id());
        }
        break;
    case QEvent::TouchCancel:
        m_pointerDownTimes.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ReaderScreenController::twoFingerStarted()
{
    m_multiTouch = true;
    m_swipeStart.reset();
    setSwipeHint({});
}

void ReaderScreenController::twoFingerEnded()
{
    // The swipe it cancelled stays cancelled (its start is gone); the next drag is judged afresh.
    m_multiTouch = false;
}

QVariantMap ReaderScreenController::twoFingerSettings() const
{
    const bool off = m_screenReader;
    return {{QStringLiteral("pinch"), !off && m_prefs.pinchFontSize},
            {QStringLiteral("swipeAction"), off ? QStringLiteral("off") : m_prefs.twoFingerSwipeAction},
            {QStringLiteral("tapAction"), off ? QStringLiteral("off") : m_prefs.twoFingerTapAction},
            {QStringLiteral("fontSize"), m_prefs.fontSize},
            {QStringLiteral("haptics"), m_prefs.pageTurnHaptic}};
}

bool ReaderScreenController::twoFingerTap()
{
    const ReaderChapterState *s = currentState();
    if (m_screenReader || !s)
        return false;
    const QString &action = m_prefs.twoFingerTapAction;
    if (action == QLatin1String("tts")) {
        speak();
        return true;
    }
    if (action == QLatin1String("toolbar")) {
        toggleToolbars();
        return true;
    }
    // Bookmarks, the day/night switch and speed reading belong to their areas' handlers; the tap bookmarks the
    // place at once rather than opening the bookmark sheet.
    if (action == QLatin1String("bookmark"))
        return runAction(QStringLiteral("bookmarkHere"));
    if (action == QLatin1String("nightDay") || action == QLatin1String("rsvp"))
        return runAction(action);
    return false;
}

bool ReaderScreenController::twoFingerSwipe(bool towardsNext)
{
    const ReaderChapterState *s = currentState();
    if (m_screenReader || !s || m_prefs.twoFingerSwipeAction != QLatin1String("chapter"))
        return false;
    if (towardsNext && s->chapterIdx < s->chapterCount - 1) {
        m_session->goToChapter(s->chapterIdx + 1, 0.0);
        return true;
    }
    if (!towardsNext && s->chapterIdx >= 1) {
        m_session->goToChapter(s->chapterIdx - 1, 0.0);
        return true;
    }
    return false;
}

bool ReaderScreenController::pinchFontSize(double size)
{
    if (m_screenReader || !m_prefs.pinchFontSize || !std::isfinite(size))
        return false;
    writeFontSize(std::clamp(size, 15.0, 60.0));
    return true;
}

void ReaderScreenController::dragStart(double x, double width)
{
    resetSwipe();
    if (m_multiTouch || x < kSwipeEdgeGuard || x > width - kSwipeEdgeGuard)
        return;
    m_swipeStart = QPointF(x, 0);
}

void ReaderScreenController::dragUpdate(double dx, double dy)
{
    if (!m_swipeStart)
        return;
    m_swipeDx += dx;
    m_swipeDy += dy;
    const double ax = std::abs(m_swipeDx);
    if (ax >= kSwipeStart && ax >= kSwipeDominance * std::abs(m_swipeDy)) {
        const ReaderChapterState *s = currentState();
        if (!s)
            return;
        const int direction = m_swipeDx >= 0 ? 1 : -1;
        const bool canGo = direction < 0 ? s->chapterIdx < s->chapterCount - 1 : s->chapterIdx > 0;
        const double progress = std::clamp(ax / kSwipeCommit, 0.0, 1.4);
        const bool armed = ax >= kSwipeCommit && canGo;
        if (armed && !m_swipeArmed) {
            m_swipeArmed = true;
            emit selectionHaptic();
        } else if (!armed && m_swipeArmed) {
            m_swipeArmed = false;
        }
        setSwipeHint({{QStringLiteral("direction"), direction},
                      {QStringLiteral("progress"), progress},
                      {QStringLiteral("canGo"), canGo},
                      {QStringLiteral("armed"), armed},
                      {QStringLiteral("targetChapter"), direction > 0 ? s->chapterIdx - 1 : s->chapterIdx + 1}});
    } else if (!m_swipeHint.isEmpty()) {
        setSwipeHint({});
    }
}

void ReaderScreenController::dragEnd(double velocity)
{
    const bool tracked = m_swipeStart.has_value();
    const double dx = m_swipeDx;
    const double dy = m_swipeDy;
    resetSwipe();
    if (!tracked || m_multiTouch)
        return;
    const bool far = std::abs(dx) >= kSwipeCommit;
    const bool fling = velocity != 0 && std::abs(velocity) >= kSwipeFlingSpeed && std::abs(dx) >= kSwipeFlingMin;
    const ReaderChapterState *s = currentState();
    if (!(far || fling) || std::abs(dx) < kSwipeDominance * std::abs(dy) || !s)
        return;
    if (dx > 0 && s->chapterIdx > 0)
        m_session->goToChapter(s->chapterIdx - 1, 0.0);
    else if (dx < 0 && s->chapterIdx < s->chapterCount - 1)
        m_session->goToChapter(s->chapterIdx + 1, 0.0);
}

void ReaderScreenController::dragCancel()
{
    resetSwipe();
}
