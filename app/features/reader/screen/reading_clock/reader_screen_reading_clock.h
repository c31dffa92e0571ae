#pragma once

#include "core/platform/clock_timer.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/screen/reader_keep_awake.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

// The reader screen's clock: reading time (a stopwatch that hands its whole seconds on every 30 s and whenever
// reading pauses), keeping the screen awake (for the chosen minutes after the last touch, and while speech,
// auto-scroll or speed reading runs) and the length label beside the progress ("{n} words" or "{n} min left"
// at the measured reading speed). The screen lends its clock, whether it is open, its preferences and the shown
// chapter, so every rule runs in tests without a screen.
class ReaderScreenReadingClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its reading clock")
    Q_PROPERTY(bool keepAwakeHeld READ keepAwakeHeld NOTIFY keepAwakeChanged)
    // The length label beside the progress: "{n} words" or "{n} min left" by `chapterMetric`, "" for none.
    Q_PROPERTY(QString chapterMetricLabel READ chapterMetricLabel NOTIFY metricChanged)
    Q_PROPERTY(int wordsPerMinute READ wordsPerMinute NOTIFY metricChanged)

public:
    struct Host {
        std::function<Clock &()> clock;
        // Started (the measured speed is read only then) and open (not yet ended).
        std::function<bool()> started;
        std::function<bool()> mounted;
        // The application is in the background: the 30 s flush is not armed again.
        std::function<bool()> backgrounded;
        std::function<const ReaderPrefs &()> prefs;
        std::function<QString()> familyKey;
        // The shown chapter (none while none shows), the words the page shows of it and the progress through it.
        std::function<const ReaderChapterState *()> state;
        std::function<QString()> shownText;
        std::function<double()> progress;
    };
    explicit ReaderScreenReadingClock(Host host, QObject *parent = nullptr);

    // Keep-awake: made when the screen starts, over the wake lock; touched by the user's input, busy while the
    // screen reads by itself, let go when the screen ends.
    void startKeepAwake(ReaderWakeLock &lock);
    // The minutes of the preferences, again after they changed.
    void configureKeepAwake();
    void touch();
    void setBusy(bool busy);
    void disposeKeepAwake();
    bool keepAwakeHeld() const { return m_keepAwake && m_keepAwake->held(); }

    // Reading time: counted while the screen is open in the foreground (reported to the hooks as reading
    // activity), flushed every 30 s and when it stops.
    void startTracking();
    void stopTracking();
    void flushReadingSeconds();
    qint64 stopwatchMs() const;

    // The length label and reading speed.
    QString chapterMetricLabel() const;
    int wordsPerMinute() const { return m_wpm; }
    // The measured speed (tests; the screen loads it once the metric is "time").
    void setWordsPerMinute(int wpm);
    // Reads the measured speed once per screen, once started and only when the label shows minutes.
    void loadWordsPerMinute();
    // Words of a text, counted again only when the text changes.
    int wordsIn(const QString &text) const;
    int wordCountRuns() const { return m_wordCountRuns; }

signals:
    void keepAwakeChanged();
    void metricChanged();
    void readingSecondsFlushed(int seconds);

private:
    void armFlushTimer();

    Host m_host;
    std::unique_ptr<ReaderKeepAwake> m_keepAwake;

    bool m_stopwatchRunning = false;
    qint64 m_stopwatchStartMs = 0;
    ClockTimer m_flushTimer;

    int m_wpm = 220;
    bool m_wpmAsked = false;
    mutable std::optional<QString> m_wordCountText;
    mutable int m_wordCount = 0;
    mutable int m_wordCountRuns = 0;
};
