#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class MotionGate;

// The one beat every ambient decoration moves on (a drifting wall, a glint, an orb turning, the mascot
// breathing). Where the window is drawn by a software rasteriser, each frame is the whole window's, whatever
// changed: a decoration that asks for a frame at the display's rate costs a core for a dot moving a pixel. These
// motions are slow (the fastest crosses a few pixels a beat), so they step at `kRate` frames a second, and they
// all step together, so two decorations on one screen cost the frames of one. The timer runs only while some
// decoration listens.
class AmbientTicker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRate = 12;
    static constexpr int kIntervalMs = 1000 / kRate;

    static AmbientTicker &instance();
    // Each listener adds itself while it moves and removes itself when it holds.
    void listen();
    void release();
    int listeners() const { return m_listeners; }
    bool running() const { return m_timer.isActive(); }

signals:
    void beat();

private:
    AmbientTicker();
    QTimer m_timer;
    int m_listeners = 0;
};

// A decoration's clock in QML: `seconds` runs on with the ambient beat while `running` is true and the motion
// clock lets the item holding it move, and holds where it reached otherwise (motion resumed carries on from there).
// Scrolled out of its view it keeps time but asks for no frame. The loops of a decoration are functions of it.
class AmbientTime : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    // How many beats pass between two steps (at least one): a decoration whose every frame costs the window's
    // largest textures steps on every other beat.
    Q_PROPERTY(int beatsPerStep READ beatsPerStep WRITE setBeatsPerStep NOTIFY beatsPerStepChanged)
    // A loop that shows work going on (a loading ring) runs on after the attention window, as its gate's.
    Q_PROPERTY(bool answering READ answering WRITE setAnswering NOTIFY answeringChanged)
public:
    explicit AmbientTime(QObject *parent = nullptr);
    ~AmbientTime() override;

    bool running() const { return m_running; }
    void setRunning(bool on);
    double seconds() const { return m_seconds; }
    void setSeconds(double s);
    int beatsPerStep() const { return m_beatsPerStep; }
    void setBeatsPerStep(int beats);
    bool answering() const;
    void setAnswering(bool on);

signals:
    void runningChanged();
    void secondsChanged();
    void beatsPerStepChanged();
    void answeringChanged();

private:
    void apply();
    void onBeat();

    bool m_running = false;
    bool m_listening = false;
    double m_seconds = 0;
    double m_heldSeconds = 0;
    int m_beatsPerStep = 1;
    int m_beats = 0;
    // On the item that holds this (its parent in QML): shown, uncovered, someone there.
    MotionGate *m_gate;
    QElapsedTimer m_elapsed;
};
