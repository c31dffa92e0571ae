#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AppScope;
class AuthNotifier;
struct AppAuthState;

// What the account does with the application's life: the catch-up sync when an account becomes signed in,
// the resume sync when the window comes back, the notice of a sign-in finished through a link and the
// reset-password screen opened by a recovery link. The start-up connects it to the lifecycle; the root view
// shows its notices (singleton AccountLifecycle of Velmora.Auth).
class AccountLifecycle : public QObject
{
    Q_OBJECT
public:
    using Step = std::function<QCoro::Task<>()>;

    static AccountLifecycle &instance();
    static std::unique_ptr<AccountLifecycle> create(AppScope &);
    AccountLifecycle();
    ~AccountLifecycle() override;

    // Follows the account state and the notifier from now on.
    void attach(AuthNotifier &notifier);
    // The application came back to the foreground; `readerOpen` holds the library exchange back (the reader
    // owns its novel's place meanwhile), the settings still sync.
    void resumed(bool readerOpen);

    // Settings exchanged whole with the service (speech filter rules, term rules), run after each library
    // sync of a signed-in account.
    void addSettingSync(Step step) { m_settingSyncs.push_back(std::move(step)); }
    // Runs after every other resume step when signed in or not (the cross-device merge decides itself).
    void addResumeStep(Step step) { m_resumeSteps.push_back(std::move(step)); }

    // Runs the steps after the next frame (the root sets it; without one, on the next turn of the loop).
    std::function<void(std::function<void()>)> afterFrame;
    // Replaces the current location (the router by default).
    std::function<void(const QString &)> navigate;

    // The running or last catch-up and resume syncs (tests wait for them). The catch-up leaves the library out
    // when the operation that signed the account in pulls and pushes it already.
    QCoro::Task<> catchUpSync(bool library = true);
    QCoro::Task<> resumeSync(bool readerOpen);

signals:
    // "Signed in as …" after a sign-in through a returning link; the root shows it for 5 s.
    void signedInNotice(const QString &text);

private:
    void onStateChanged(const AppAuthState &previous, const AppAuthState &next);
    void later(std::function<void()> action);
    QCoro::Task<> runSettingSyncs();
    QCoro::Task<> resumeLibrary();

    std::vector<Step> m_settingSyncs;
    std::vector<Step> m_resumeSteps;
    bool m_attached = false;
    QPointer<AuthNotifier> m_notifier;
};
