/*
 * Keeps the on/off state, the speed and the sleep countdown of auto-scroll and reports changes by
 * signal; it moves no text itself. A picked speed overrides the stored one from pickSpeed until
 * the write begun by commitSpeed ends. The countdown is a chain of one-second ticks, and its last
 * tick switches scrolling off through toggle. Text and preferences are read through the host at
 * each call, so no copy of them is kept here.
 */
#include "features/reader/screen/reader_auto_scroll.h"

#include "core/logging/log.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/surfaces/continuous/scroll_rules.h"
#include "features/reader/surfaces/settings/surface_settings.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/time.h"

#include <cmath>

ReaderAutoScroll::ReaderAutoScroll(Host host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

double ReaderAutoScroll::speed() const
{
    return m_pendingSpeed.value_or(m_host.prefs().autoScrollSpeed);
}

void ReaderAutoScroll::toggle()
{
    m_running = !m_running;
    // Stopping this way ends the countdown too, unlike halt, which leaves it counting.
    if (!m_running)
        cancelSleepTimer();
    emit runningChanged();
    emit changed();
}

void ReaderAutoScroll::pickSpeed(double pixelsPerSecond)
{
    m_pendingSpeed = pixelsPerSecond;
    emit changed();
}

void ReaderAutoScroll::commitSpeed()
{
    if (!m_pendingSpeed)
        return;
    // The task runs on by itself after this returns, so it receives the speed by value and a
    // guarded pointer to this object.
    auto write = writeSpeed(this, *m_pendingSpeed);
    Q_UNUSED(write);
}

QCoro::Task<> ReaderAutoScroll::writeSpeed(QPointer<ReaderAutoScroll> self, double picked)
{
    // A pick equal to the stored speed needs no write, but is still cleared below.
    if (picked != self->m_host.prefs().autoScrollSpeed) {
        try {
            if (self->speedWriter) {
                auto writing = self->speedWriter(picked);
                co_await writing;
            } else {
                const auto withSpeed = [picked](const ReaderPrefs &p) { return p.copyWith({.autoScrollSpeed = picked}); };
                auto writing = ReaderPrefsNotifier::instance().updatePrefs(withSpeed);
                co_await writing;
            }
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Reader"), QStringLiteral("auto-scroll speed not saved: ") + QString::fromUtf8(e.what()));
        }
    }
    // A speed picked again while this one was written stays pending for its own commit.
    if (!self || !self->m_host.mounted() || self->m_pendingSpeed != picked)
        co_return;
    // Reached after a failed write as well, so speed() then returns the stored value. Had 30 been
    // committed and 55 picked during the write, the check above would have returned and kept 55.
    self->m_pendingSpeed.reset();
    emit self->changed();
}

void ReaderAutoScroll::startSleepTimer(int minutes)
{
    m_sleepTicker.cancel();
    // Zero or a negative number switches the timer off; 5 gives 300 seconds.
    m_sleepTimerMinutes = std::max(minutes, 0);
    m_sleepSecondsLeft = m_sleepTimerMinutes * 60;
    if (m_sleepTimerMinutes > 0)
        armSleepTick();
    emit changed();
}

void ReaderAutoScroll::armSleepTick()
{
    m_sleepTicker.start(m_host.clock(), std::chrono::seconds(1), [this] {
        if (!m_host.mounted())
            return;
        // The tick that finds 1 second left is the last one, so 300 seconds take 300 ticks. toggle
        // would start scrolling that is already off, hence the check on m_running.
        if (m_sleepSecondsLeft <= 1) {
            cancelSleepTimer();
            if (m_running)
                toggle();
            return;
        }
        --m_sleepSecondsLeft;
        emit changed();
        armSleepTick();
    });
}

void ReaderAutoScroll::cancelSleepTimer()
{
    m_sleepTicker.cancel();
    m_sleepTimerMinutes = 0;
    m_sleepSecondsLeft = 0;
    emit changed();
}

double ReaderAutoScroll::measureWordsPerPixel(double viewportWidth) const
{
    const std::optional<QString> text = m_host.shownText();
    if (!text || viewportWidth <= 0)
        return -1;
    const ReaderPrefs &prefs = m_host.prefs();
    const SurfaceSettings settings = surfaceSettingsFor(prefs);
    ParagraphTextStyle style;
    style.family = settings.fontFamily;
    style.fontSize = settings.fontSize;
    style.lineHeight = settings.lineHeight;
    const double width = ReaderTheme::textColumnWidthFor(prefs.margin, viewportWidth);
    const std::optional<double> wpp = autoScrollWordsPerPixel(*text, style, width, settings.paragraphSpacing);
    return wpp ? *wpp : -1;
}

QString ReaderAutoScroll::speedLabel(double pixelsPerSecond, double wordsPerPixel) const
{
    // A measurement of -1 leaves out the words per minute, which are otherwise worked out from the
    // unrounded speed.
    const qint64 rounded = std::llround(pixelsPerSecond);
    if (wordsPerPixel > 0)
        return L10n::readerAutoScrollSpeedWithWpm(rounded, autoScrollWpm(pixelsPerSecond, wordsPerPixel));
    return L10n::readerAutoScrollSpeedValue(rounded);
}

QVariantList ReaderAutoScroll::presets() const
{
    const auto preset = [](const QString &label, double speed) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("speed"), speed}};
    };
    return {preset(L10n::readerSpeedSlow(), 15), preset(L10n::settingsReaderNormal(), 30),
            preset(L10n::readerSpeedFast(), 55), preset(L10n::readerSpeedVeryFast(), 90)};
}

QVariantList ReaderAutoScroll::sleepTimerChoices() const
{
    QVariantList out;
    // The 0 entry is the off choice: passed to startSleepTimer, it clears the countdown.
    for (const int minutes : {0, 5, 10, 15, 30, 45, 60})
        // The short minutes text every minute choice of the reader shows (the settings panel's keep-awake ones).
        out.append(QVariantMap{{QStringLiteral("label"), minutes == 0 ? L10n::readerTextStyleOff()
                                                                      : L10n::timeMinutesShort(minutes)},
                               {QStringLiteral("minutes"), minutes}});
    return out;
}
