#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>

// Holds the launch screen over the application for the first moments of a cold start: it goes (with a fade
// the view plays) once the launch animation has played, after 2.5 s when the animation never reports, and
// after 30 s whatever else holds it. While the application underneath is still being built it stays (the
// ceiling aside), so that what it uncovers is finished. It also pushes the launch resume stack once the
// onboarding row says onboarding is complete (dropped when it is not), into a built application, and 1.5 s after it starts settles the tracking-permission flow.
class SplashGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool present READ present NOTIFY presentChanged)
public:
    static constexpr std::chrono::milliseconds kFallback{2500};
    static constexpr std::chrono::seconds kCeiling{30};
    static constexpr std::chrono::milliseconds kTrackingDelay{1500};

    explicit SplashGate(QObject *parent = nullptr);
    ~SplashGate() override;

    bool visible() const { return m_visible; }
    bool present() const { return m_present; }

    // The locations to push (the start-up's resume stack); set before start().
    void setResumeStack(QStringList stack) { m_resumeStack = std::move(stack); }
    // Runs the action after the next frame (default: a later turn of the event loop).
    void setAfterFrame(std::function<void(std::function<void()>)> schedule) { m_afterFrame = std::move(schedule); }
    // Starts the timers and the resume decision.
    Q_INVOKABLE void start();
    // The application underneath is being built (held) or is built (released); released when never held.
    void holdForContent();
    void contentBuilt();
    bool contentHeld() const { return m_contentHeld; }
    // The launch animation reported completion.
    Q_INVOKABLE void animationComplete();
    // The fade-out ended: the layer leaves the tree.
    Q_INVOKABLE void fadeFinished();

signals:
    void visibleChanged();
    void presentChanged();

private:
    void maybeDismiss();
    void dismiss();
    QCoro::Task<> fallbackTimer(quint64 generation);
    QCoro::Task<> ceilingTimer(quint64 generation);
    QCoro::Task<> settleTracking();
    void scheduleResume();
    void onOnboarding();

    bool m_started = false;
    bool m_visible = true;
    bool m_present = true;
    bool m_animationDone = false;
    bool m_timersLive = false;
    quint64 m_generation = 0;
    bool m_resumeDecided = false;
    bool m_contentHeld = false;
    // The resume decided while the application was still being built: pushed once it is.
    std::function<void()> m_resumeOnceBuilt;
    QStringList m_resumeStack;
    QMetaObject::Connection m_onboarding;
    std::function<void(std::function<void()>)> m_afterFrame;
};
