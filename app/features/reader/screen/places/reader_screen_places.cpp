/*
 * Keeps the places behind two chips: a list of places to return to, newest last, and one reading
 * position from elsewhere. Each chip has its own timer, which is not started while a screen reader
 * is on, so the chip then stays until it is used or dismissed. Changes to either are announced
 * through changed(), and the chip texts are built from the stored places when read. Taking the
 * remote position stores the shown place first, so the return chip can undo it.
 */
#include "features/reader/screen/places/reader_screen_places.h"

#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/localizations.h"

#include <QPointer>
#include <cmath>

using namespace ReaderScreenRules;

ReaderScreenPlaces::ReaderScreenPlaces(Host host, QObject *parent) : QObject(parent), m_host(std::move(host))
{
    // The chips' words are made when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &ReaderScreenPlaces::changed);
}

QString ReaderScreenPlaces::returnChipText() const
{
    if (m_returnPlaces.isEmpty())
        return QString();
    const ReturnPlace &p = m_returnPlaces.constLast();
    // A blank title falls back to the chapter's number, counted from 1: index 4 gives 5.
    const QString title = p.title.trimmed().isEmpty() ? L10n::libraryChapterNumber(qint64(p.chapterIdx) + 1) : p.title;
    return L10n::readerLinkBack(title);
}

QString ReaderScreenPlaces::remoteChipText() const
{
    if (!m_remotePlace)
        return QString();
    const QString title = m_remotePlaceTitle.isEmpty() ? L10n::libraryChapterNumber(qint64(m_remotePlace->index) + 1)
                                                       : m_remotePlaceTitle;
    return L10n::readerRemoteProgressContinue(title);
}

void ReaderScreenPlaces::remember(ReturnPlace place)
{
    ReaderScreenRules::pushReturnPlace(m_returnPlaces, std::move(place));
    emit changed();
    armReturnChip();
}

void ReaderScreenPlaces::rememberShown()
{
    if (const ReaderChapterState *s = m_host.state())
        remember({s->chapterIdx, m_host.progress(), s->chapterTitle});
}

void ReaderScreenPlaces::armReturnChip()
{
    // Each new place restarts the time for the whole list, and when it runs out all places go
    // together, not just the oldest.
    m_returnChip.cancel();
    if (m_host.screenReader())
        return;
    m_returnChip.start(m_host.clock(), std::chrono::milliseconds(kReturnChipMs), [this] {
        if (!m_host.mounted())
            return;
        m_returnPlaces.clear();
        emit changed();
    });
}

void ReaderScreenPlaces::returnFromJump()
{
    if (m_returnPlaces.isEmpty())
        return;
    // Newest first: after jumps from A and then B, the first return goes to B and leaves A on the
    // chip with its time started afresh.
    const ReturnPlace place = m_returnPlaces.takeLast();
    emit changed();
    if (m_returnPlaces.isEmpty())
        m_returnChip.cancel();
    else
        armReturnChip();
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    if (!session)
        return;
    const ReaderChapterState *s = m_host.state();
    if (s && s->chapterIdx == place.chapterIdx)
        session->jumpToScrollPercent(place.fraction);
    else
        session->goToChapter(place.chapterIdx, place.fraction, true);
}

void ReaderScreenPlaces::dismissReturnChip()
{
    m_returnChip.cancel();
    m_returnPlaces.clear();
    emit changed();
}

void ReaderScreenPlaces::checkRemote()
{
    if (!m_host.mounted() || !m_host.session())
        return;
    const qint64 now = m_host.clock().monotonicMs();
    // The first check has no earlier time and always passes. The time is noted before the answer
    // comes, so a check that finds nothing also counts towards the wait.
    if (m_lastRemoteCheckMs && now - *m_lastRemoteCheckMs < kRemoteCheckThrottleMs)
        return;
    m_lastRemoteCheckMs = now;
    // Dropping the task does not stop the coroutine; it goes on by itself after this returns.
    auto task = runRemoteCheck();
    Q_UNUSED(task);
}

QCoro::Task<> ReaderScreenPlaces::runRemoteCheck()
{
    // The screen may be destroyed during either co_await, so members are reached through this
    // pointer once resumed, and the local shared_ptr keeps the session alive throughout.
    QPointer<ReaderScreenPlaces> self(this);
    std::shared_ptr<ReaderScreenSession> session = m_host.session();
    auto check = session->checkRemoteProgress();
    const std::optional<RemoteReadingPosition> position = co_await std::move(check);
    if (!self || !self->m_host.mounted() || !position)
        co_return;
    // Read after the wait, so the position is compared with where the reader is now, not where
    // they were when the check began.
    const ReaderChapterState *s = self->m_host.state();
    if (!s)
        co_return;
    if (!position->differsFrom(s->chapterIdx, self->m_host.progress()))
        co_return;
    auto title = session->chapterTitleFor(position->index);
    const QString placeTitle = co_await std::move(title);
    if (!self || !self->m_host.mounted())
        co_return;
    // Place and title are set together after the last wait, so the chip text never pairs a new
    // place with an old title.
    self->m_remotePlace = position;
    self->m_remotePlaceTitle = placeTitle;
    emit self->changed();
    self->m_remoteChip.cancel();
    if (!self->m_host.screenReader())
        self->m_remoteChip.start(self->m_host.clock(), std::chrono::milliseconds(kRemoteChipMs),
                                 [raw = self.data()] { raw->dismissRemoteChip(); });
}

void ReaderScreenPlaces::dismissRemoteChip()
{
    m_remoteChip.cancel();
    if (m_host.mounted() && m_remotePlace) {
        m_remotePlace.reset();
        emit changed();
    }
}

void ReaderScreenPlaces::takeRemotePlace()
{
    if (!m_remotePlace)
        return;
    // Copied because the reset below empties the member before the session is given the position.
    const RemoteReadingPosition position = *m_remotePlace;
    m_remoteChip.cancel();
    m_remotePlace.reset();
    // rememberShown() emits changed() itself, which also covers the cleared remote place; without
    // a chapter state it would do nothing, so the signal is sent here.
    if (m_host.state())
        rememberShown();
    else
        emit changed();
    if (const std::shared_ptr<ReaderScreenSession> session = m_host.session())
        session->goToRemotePosition(position);
}

void ReaderScreenPlaces::stop()
{
    // Only the timers end; the stored places stay and no changed() is sent.
    m_returnChip.cancel();
    m_remoteChip.cancel();
}
