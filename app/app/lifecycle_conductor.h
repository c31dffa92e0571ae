#pragma once

#include <QObject>
#include <memory>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AppScope;
class QQmlEngine;
class QJSEngine;
class QWindow;

// The application's reaction to pause and resume, and the one place that wires the application-wide
// listeners once the root exists (link handling among them). Pause is the window being minimised or hidden;
// resume is the application becoming active again with its window shown. Each subsystem's background work
// joins through onPause/onResume as its area arrives.
class LifecycleConductor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
public:
    enum class State { resumed, inactive, hidden, paused, detached };

    static LifecycleConductor &instance();
    static LifecycleConductor *create(QQmlEngine *, QJSEngine *);
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<LifecycleConductor> create(AppScope &);
    ~LifecycleConductor() override;

    // Follows the window and the application state; wires the links and starts their handling.
    void attach(QWindow *window);
    bool attached() const { return m_attached; }

    // True while the application is in the foreground (the reader reads it).
    bool foreground() const { return m_foreground; }
    State state() const { return m_state; }

    // A lifecycle change as the platform reports it (public for the platform glue and for tests).
    void changeState(State state);

    void onPause(std::function<void()> step) { m_pauseSteps.push_back(std::move(step)); }
    void onResume(std::function<void()> step) { m_resumeSteps.push_back(std::move(step)); }
    // Resume work that stays out of a full-screen ad's way: skipped on a return while an ad shows or closed less
    // than 4 seconds ago.
    void onResumeOutsideAds(std::function<void()> step) { m_resumeOutsideAdsSteps.push_back(std::move(step)); }
    void onDetach(std::function<void()> step) { m_detachSteps.push_back(std::move(step)); }
    // Every new state, inactive included, after the steps of that state.
    void onStateChange(std::function<void(State)> step) { m_stateSteps.push_back(std::move(step)); }
    // The system's light or dark look changed while the application is resumed.
    void onBrightnessChange(std::function<void()> step) { m_brightnessSteps.push_back(std::move(step)); }
    // The interface language changed: the system's languages, or the user's override to another value.
    void onLocaleChange(std::function<void()> step) { m_localeSteps.push_back(std::move(step)); }

    // What goes quiet while a full-screen ad is on screen: the soundscape (paused and resumed under a reason)
    // and speech (paused only when it plays, and resumed only when this paused it).
    struct AdQuietHooks
    {
        std::function<void(const QString &reason)> pauseAmbience;
        std::function<void(const QString &reason)> resumeAmbience;
        std::function<bool()> speechPlaying;
        std::function<void()> pauseSpeech;
        std::function<void()> resumeSpeech;
    };
    // Sets the full-screen ad gate's first-shown and last-dismissed callbacks to these; stopQuietingAds clears
    // them (at the quit, before the services they reach go).
    void quietWhileAdsShow(AdQuietHooks hooks);
    void stopQuietingAds();

    // Platform notices (public for the platform glue and for tests).
    void platformBrightnessChanged();
    void platformLocalesChanged();

signals:
    void foregroundChanged();
    // A failed sign-in link: the root shows the message.
    void authLinkError(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LifecycleConductor();
    void evaluate();
    void runLocaleSteps();

    bool m_adGateWired = false;
    QPointer<QWindow> m_window;
    bool m_attached = false;
    bool m_foreground = true;
    State m_state = State::resumed;
    std::vector<std::function<void()>> m_pauseSteps;
    std::vector<std::function<void()>> m_resumeOutsideAdsSteps;
    std::vector<std::function<void()>> m_resumeSteps;
    std::vector<std::function<void()>> m_detachSteps;
    std::vector<std::function<void(State)>> m_stateSteps;
    std::vector<std::function<void()>> m_brightnessSteps;
    std::vector<std::function<void()>> m_localeSteps;
    QString m_lastOverride;
};
