#pragma once

#include "core/platform/clock_timer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <functional>
#include <optional>

struct ReaderPrefs;

// Auto-scroll of the continuous reader and its sleep timer: whether it runs, the speed picked in the open
// speed sheet (applied at once, stored when the sheet closes), the countdown that stops it, and the texts of
// the speed and sleep-timer sheets. The screen gives it the clock, the preferences and the shown text, so it
// runs in tests without a screen.
class ReaderAutoScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its auto-scroll")
    Q_PROPERTY(bool running READ running NOTIFY changed)
    // The speed picked in the open speed sheet, else the stored one (pixels per second).
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(int sleepTimerMinutes READ sleepTimerMinutes NOTIFY changed)
    Q_PROPERTY(int sleepSecondsLeft READ sleepSecondsLeft NOTIFY changed)

public:
    // What the screen lends: its clock, whether it is still open (a countdown ending after it closed does
    // nothing), its preferences, and the shown chapter's text (none while no chapter shows).
    struct Host {
        std::function<Clock &()> clock;
        std::function<bool()> mounted;
        std::function<const ReaderPrefs &()> prefs;
        std::function<std::optional<QString>()> shownText;
    };
    explicit ReaderAutoScroll(Host host, QObject *parent = nullptr);

    bool running() const { return m_running; }
    double speed() const;
    int sleepTimerMinutes() const { return m_sleepTimerMinutes; }
    int sleepSecondsLeft() const { return m_sleepSecondsLeft; }

    Q_INVOKABLE void toggle();
    // A speed picked in the sheet: applied at once, stored when the sheet closes (commitSpeed).
    Q_INVOKABLE void pickSpeed(double pixelsPerSecond);
    // Runs when the speed sheet closes. The picked speed stays in force until its write has landed, so the
    // reader never falls back to the old speed for a moment; a failed write is logged, and the stored speed
    // is used again.
    Q_INVOKABLE void commitSpeed();
    Q_INVOKABLE void startSleepTimer(int minutes);
    Q_INVOKABLE void cancelSleepTimer();
    // Stores a committed speed in place of the reader preferences (tests).
    std::function<QCoro::Task<>(double)> speedWriter;
    // The screen closed: the countdown stops.
    void stop() { m_sleepTicker.cancel(); }
    // Speed reading opened: the scrolling stops (a sleep timer keeps counting, as when started with it off).
    void halt()
    {
        if (!m_running)
            return;
        m_running = false;
        emit runningChanged();
        emit changed();
    }

    // The speed sheet: words per pixel of the open chapter at a viewport width (measured once per opening; -1
    // when nothing can be measured), the header text for a speed, and the slider's value (10..300).
    Q_INVOKABLE double measureWordsPerPixel(double viewportWidth) const;
    Q_INVOKABLE QString speedLabel(double pixelsPerSecond, double wordsPerPixel) const;
    Q_INVOKABLE double sliderValue(double pixelsPerSecond) const { return std::clamp(pixelsPerSecond, 10.0, 300.0); }
    // The speed presets ({label, speed}) and the sleep-timer choices ({label, minutes}).
    Q_INVOKABLE QVariantList presets() const;
    Q_INVOKABLE QVariantList sleepTimerChoices() const;

signals:
    void changed();
    // Auto-scroll started or stopped (the screen stays awake while it runs).
    void runningChanged();

private:
    void armSleepTick();
    static QCoro::Task<> writeSpeed(QPointer<ReaderAutoScroll> self, double picked);

    Host m_host;
    bool m_running = false;
    std::optional<double> m_pendingSpeed;
    int m_sleepTimerMinutes = 0;
    int m_sleepSecondsLeft = 0;
    ClockTimer m_sleepTicker;
};
