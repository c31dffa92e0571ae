#pragma once

#include "features/reader/rsvp/rsvp_document.h"
#include "core/platform/clock_timer.h"

#include <QObject>

#include <chrono>
#include <optional>

class Clock;

// The rate, to the nearest 25 words per minute, within 100..1000.
int clampRsvpWpm(int rate);
// How long the token at index stays: 600 ms for an image; otherwise its share of the rate by weight over the
// document's mean weight, stretched over the first eight tokens after a start, at least 50 ms.
int rsvpTokenMs(const RsvpDocument &document, int index, int rate, int ticks);
// Whole minutes from the token at index to the end (the current token counts in full).
int rsvpMinutesLeft(const RsvpDocument &document, int index, int rate);

// Plays a document flash by flash. Every token ends at an absolute deadline (the previous deadline plus its
// time), so a late timer shortens the next flash instead of pushing the rest of the chapter back; a schedule
// that fell behind by more than a token starts again from now. Time and the one-shot timer come from the
// clock, so tests drive it. changed() is the listeners' signal; after dispose() nothing fires and no listener
// is told anything.
class RsvpController : public QObject
{
    Q_OBJECT
    // What the stage's views read; every one follows changed().
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(int wpm READ wpm WRITE setWpm NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int minutesLeft READ minutesLeft NOTIFY changed)
    Q_PROPERTY(int wordsShown READ wordsShown NOTIFY changed)
    Q_PROPERTY(double playedMs READ playedMs NOTIFY changed)
    Q_PROPERTY(double playedSinceNudgeMs READ playedSinceNudgeMs NOTIFY changed)
    Q_PROPERTY(QString flashText READ flashText NOTIFY changed)
    Q_PROPERTY(bool flashRtl READ flashRtl NOTIFY changed)
public:
    RsvpController(Clock &clock, RsvpDocument document, int startIndex, int rate, QObject *parent = nullptr);
    ~RsvpController() override;

    const RsvpDocument &document() const { return m_document; }
    int index() const { return m_index; }
    int wpm() const { return m_wpm; }
    bool playing() const { return m_playing; }
    bool finished() const { return m_finished; }
    int wordsShown() const { return m_wordsShown; }
    bool disposed() const { return m_disposed; }

    std::optional<RsvpToken> token() const;
    int paragraph() const;
    std::chrono::microseconds played() const;
    std::chrono::microseconds playedSinceNudge() const;
    int minutesLeft() const { return rsvpMinutesLeft(m_document, m_index, m_wpm); }
    double playedMs() const { return played().count() / 1000.0; }
    double playedSinceNudgeMs() const { return playedSinceNudge().count() / 1000.0; }
    // The current flash's text ("" without one) and whether its paragraph runs right to left.
    QString flashText() const;
    bool flashRtl() const;
    // A timer is armed for the current token.
    bool timerArmed() const { return m_timer.isActive(); }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seek(int index);
    Q_INVOKABLE void forwardSentence();
    Q_INVOKABLE void backSentence();
    void setWpm(int rate);
    // A new chapter: from its first token, stopped; the time since the last resetNudge() runs on.
    void load(RsvpDocument document);
    // The same chapter cut again: the same relative place within the current paragraph.
    void replaceDocument(RsvpDocument document);
    Q_INVOKABLE void resetNudge();
    void dispose();

signals:
    void changed();

private:
    qint64 clockUs() const;
    qint64 liveUs() const;
    void schedule();
    void advance();
    void startClock();
    void stopClock();
    void notify();

    Clock &m_clock;
    qint64 m_originUs = 0;
    RsvpDocument m_document;
    int m_index = 0;
    int m_wpm = 300;
    bool m_playing = false;
    bool m_finished = false;
    int m_ticks = 0;
    qint64 m_dueUs = 0;
    ClockTimer m_timer;
    bool m_disposed = false;
    qint64 m_playedUs = 0;
    qint64 m_nudgeTotalUs = 0;
    qint64 m_nudgeBaseUs = 0;
    int m_wordsShown = 0;
    std::optional<qint64> m_segmentStartUs;
};
