/*
 * Measures reading time, holds the keep-awake helper and makes the length label, taking what it
 * needs from the host's callbacks at the moment of use. The stopwatch is a start time on the
 * monotonic clock: a flush hands on its whole seconds and moves the start forward, and a timer
 * repeats the flush. The label works with the default speed until a measured one arrives, and
 * metricChanged then has it read again.
 */
#include "features/reader/screen/reading_clock/reader_screen_reading_clock.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/state/app_scope.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "features/reader/screen/reader_wpm.h"
#include "l10n/gen/keys/reader.h"
#include "shared/utils/text_utils.h"
#include "l10n/localizations.h"

#include <QPointer>

ReaderScreenReadingClock::ReaderScreenReadingClock(Host host, QObject *parent)
    : QObject(parent), m_host(std::move(host))
{
    // The metric's words are made when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &ReaderScreenReadingClock::metricChanged);
}

// ---- keep-awake ----

void ReaderScreenReadingClock::startKeepAwake(ReaderWakeLock &lock)
{
    // The minutes are set before the first touch, so that touch already runs under the user's
    // preference.
    m_keepAwake = std::make_unique<ReaderKeepAwake>(lock, m_host.clock());
    m_keepAwake->configure(m_host.prefs().keepScreenOnMinutes);
    m_keepAwake->touch();
    emit keepAwakeChanged();
}

void ReaderScreenReadingClock::configureKeepAwake()
{
    if (m_keepAwake)
        m_keepAwake->configure(m_host.prefs().keepScreenOnMinutes);
}

void ReaderScreenReadingClock::touch()
{
    if (m_keepAwake)
        m_keepAwake->touch();
}

void ReaderScreenReadingClock::setBusy(bool busy)
{
    if (!m_keepAwake)
        return;
    m_keepAwake->setBusy(busy);
    emit keepAwakeChanged();
}

void ReaderScreenReadingClock::disposeKeepAwake()
{
    if (m_keepAwake)
        m_keepAwake->dispose();
}

// ---- reading time ----

qint64 ReaderScreenReadingClock::stopwatchMs() const
{
    return m_stopwatchRunning ? m_host.clock().monotonicMs() - m_stopwatchStartMs : 0;
}

void ReaderScreenReadingClock::startTracking()
{
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
        hooks->reportReadingActivity(m_host.familyKey(), true);
    // A second start keeps the running start time, so time not yet flushed is not lost.
    if (!m_stopwatchRunning) {
        m_stopwatchRunning = true;
        m_stopwatchStartMs = m_host.clock().monotonicMs();
    }
    if (!m_flushTimer.isActive())
        armFlushTimer();
}

// Does not flush by itself: flushReadingSeconds returns at once when the stopwatch is stopped, so
// the caller must flush before this call to keep the last seconds.
void ReaderScreenReadingClock::stopTracking()
{
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
        hooks->reportReadingActivity(m_host.familyKey(), false);
    m_stopwatchRunning = false;
    m_flushTimer.cancel();
}

void ReaderScreenReadingClock::armFlushTimer()
{
    // Each run arms the next one, so the chain ends by itself once the screen is closed or in the
    // background; startTracking begins it again.
    m_flushTimer.start(m_host.clock(), std::chrono::milliseconds(ReaderScreenRules::kReadingFlushMs), [this] {
        flushReadingSeconds();
        if (m_host.mounted() && !m_host.backgrounded())
            armFlushTimer();
    });
}

void ReaderScreenReadingClock::flushReadingSeconds()
{
    if (!m_stopwatchRunning)
        return;
    // Integer division: 900 ms gives 0 and leaves the start alone, so 300 ms later the stopwatch
    // reads 1,200 ms and one second is counted.
    const qint64 seconds = stopwatchMs() / 1000;
    if (seconds == 0)
        return; // the fraction carries into the next flush
    // Moved before anyone is told, so a listener that flushes again does not count the same
    // seconds twice.
    m_stopwatchStartMs = m_host.clock().monotonicMs();
    // The interstitial pacing counts reading time as well as chapters.
    AdsFrequencyGuard::instance().recordReadingSeconds(seconds);
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
        emit hooks->readingSecondsCounted(int(seconds));
    emit readingSecondsFlushed(int(seconds));
}

// ---- length label and reading speed ----

int ReaderScreenReadingClock::wordsIn(const QString &text) const
{
    // The optional tells an empty text that was already counted from no count at all.
    if (m_wordCountText && *m_wordCountText == text)
        return m_wordCount;
    ++m_wordCountRuns;
    m_wordCount = estimateWordCount(text);
    m_wordCountText = text;
    return m_wordCount;
}

// The metric is checked first, so no words are counted while the label is switched off.
QString ReaderScreenReadingClock::chapterMetricLabel() const
{
    const QString &metric = m_host.prefs().chapterMetric;
    if (metric != QLatin1String("words") && metric != QLatin1String("time"))
        return QString();
    if (!m_host.state())
        return QString();
    // The words the page shows: a translation or the text rules change them.
    const int n = wordsIn(m_host.shownText());
    if (n < 1)
        return QString();
    if (metric == QLatin1String("words"))
        return L10n::readerWordCount(formatCompactWordCount(n));
    return L10n::readerMinutesLeft(ReaderScreenRules::remainingReadMinutes(n, m_wpm, m_host.progress()));
}

void ReaderScreenReadingClock::setWordsPerMinute(int wpm)
{
    // Set even when the speed is unchanged, so a later loadWordsPerMinute does not start a query
    // and replace the given value.
    m_wpmAsked = true;
    if (wpm == m_wpm)
        return;
    m_wpm = wpm;
    emit metricChanged();
}

void ReaderScreenReadingClock::loadWordsPerMinute()
{
    // A call that comes too early leaves m_wpmAsked unset, so a later call can still load the
    // speed.
    if (m_wpmAsked || !m_host.started() || m_host.prefs().chapterMetric != QLatin1String("time"))
        return;
    m_wpmAsked = true;
    // The lambda captures nothing and takes its values as parameters, because the closure is gone
    // when the coroutine resumes while parameters live in its frame. The QPointer turns null if
    // the clock is destroyed during the query.
    auto task = [](QPointer<ReaderScreenReadingClock> self, QDateTime now) -> QCoro::Task<> {
        auto load = ReaderWpm::load(now);
        const int wpm = co_await std::move(load);
        if (self && self->m_wpm != wpm) {
            self->m_wpm = wpm;
            emit self->metricChanged();
        }
    }(QPointer<ReaderScreenReadingClock>(this), m_host.clock().now());
    Q_UNUSED(task);
}
