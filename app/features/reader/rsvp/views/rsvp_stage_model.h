#pragma once

#include "features/reader/rsvp/views/rsvp_followed_controller.h"
#include "core/platform/clock_timer.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Clock;
class RsvpController;

// What the speed-reading stage decides: its keys, taps, drags and flings, the countdown into the next chapter
// (a one-second tick on the clock) and its hold, the rest-your-eyes hint, and which layers show. The stage's
// view binds to it; what leaves the stage is a signal (start, close, settings, a rate to store, read on).
class RsvpStageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool showIntro MEMBER m_showIntro NOTIFY inputsChanged)
    Q_PROPERTY(bool showPage MEMBER m_showPage NOTIFY inputsChanged)
    Q_PROPERTY(bool autoNext MEMBER m_autoNext NOTIFY inputsChanged)
    Q_PROPERTY(bool hasNextChapter MEMBER m_hasNext NOTIFY inputsChanged)
    // "none", "loading" or "unavailable".
    Q_PROPERTY(QString nextState MEMBER m_nextState NOTIFY inputsChanged)

    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool cardUp READ cardUp NOTIFY stateChanged)
    Q_PROPERTY(bool cardVisible READ cardVisible NOTIFY stateChanged)
    Q_PROPERTY(bool lensVisible READ lensVisible NOTIFY stateChanged)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY stateChanged)
    Q_PROPERTY(bool restEyes READ restEyes NOTIFY stateChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY stateChanged)
    Q_PROPERTY(bool held READ held NOTIFY stateChanged)
    // The card's countdown is held or auto-next is off.
    Q_PROPERTY(bool manual READ manual NOTIFY stateChanged)
    Q_PROPERTY(bool adjusting READ adjusting NOTIFY stateChanged)
    // The end pill offers reading on.
    Q_PROPERTY(bool canReadOn READ canReadOn NOTIFY stateChanged)
    // The card's figures: shown, words, minutes, rate.
    Q_PROPERTY(QVariantMap figures READ figures NOTIFY stateChanged)
public:
    explicit RsvpStageModel(QObject *parent = nullptr);
    ~RsvpStageModel() override;

    // Tests drive the countdown; by default the application's clock.
    void setClock(Clock *clock) { m_clock = clock; }

    QObject *controllerObject() const;
    void setController(QObject *controller);
    bool playing() const;
    bool finished() const;
    bool cardUp() const;
    bool cardVisible() const { return cardUp() && !m_showIntro; }
    bool lensVisible() const { return !cardVisible() && (playing() || !m_showPage || m_showIntro); }
    bool hintVisible() const { return !playing() && (m_showPage || m_restEyes) && !m_showIntro && !cardVisible(); }
    bool restEyes() const { return m_restEyes; }
    int countdown() const { return m_countdown; }
    bool held() const { return m_held; }
    bool manual() const { return m_held || !m_autoNext; }
    bool adjusting() const { return m_adjusting; }
    bool canReadOn() const { return m_hasNext && m_nextState == QLatin1String("none"); }
    QVariantMap figures() const;

    // A key press (or repeat); true when the stage used it.
    Q_INVOKABLE bool key(int key);
    // A tap on the page layer; `token` is the flash under it on the ghost page, −1 for none.
    Q_INVOKABLE void tap(int token);
    Q_INVOKABLE void hold();
    Q_INVOKABLE void dragStart();
    Q_INVOKABLE void dragUpdate(double dy);
    Q_INVOKABLE void dragEnd();
    // A horizontal drag released at this speed (px/s; leftwards is negative).
    Q_INVOKABLE void fling(double velocityX);

signals:
    void controllerChanged();
    void inputsChanged();
    void stateChanged();
    void startRequested();
    void closeRequested();
    void settingsRequested();
    void readOnRequested();
    void wpmChanged(int rate);
    // A selection click for the platform's haptics (none on a desktop).
    void tick();

private:
    void changed();
    void startCountdown();
    void stopCountdown();
    void armTick();
    void step(int delta);
    Clock &clock() const;

    RsvpFollowedController m_controller;
    Clock *m_clock = nullptr;
    bool m_showIntro = false;
    bool m_showPage = true;
    bool m_autoNext = true;
    bool m_hasNext = false;
    QString m_nextState = QStringLiteral("none");

    double m_dragDy = 0;
    int m_dragStartWpm = 300;
    bool m_adjusting = false;
    int m_countdown = 0;
    bool m_held = false;
    bool m_restEyes = false;
    bool m_wasPlaying = false;
    bool m_wasFinished = false;
    ClockTimer m_countdownTimer;
};
