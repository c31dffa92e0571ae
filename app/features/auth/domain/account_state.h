#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

class AppScope;

// The account as the rest of the application sees it. Until the accounts area installs its own source, there is
// no account: everything stays local, as for a guest.
struct AppAuthState {
    bool loaded = false;
    bool isGuest = true;
    QString userId;
    // The account may use the administrator pages (the API endpoint override).
    bool isAdmin = false;
    // The member's e-mail address; empty for a guest or an account without one. Last, so that the states
    // written in order before it existed keep their meaning.
    QString email;
    // The API token the state was built with (never shown or logged), and when the account was made (UTC;
    // invalid for guests).
    QString jwt;
    QDateTime accountCreatedAt;

    // Signed in: a loaded account that is not a guest.
    bool signedIn() const { return loaded && !isGuest; }
    bool operator==(const AppAuthState &) const = default;
};

class AccountStateSource : public QObject
{
    Q_OBJECT
public:
    static AccountStateSource &instance();
    static std::unique_ptr<AccountStateSource> create(AppScope &);
    ~AccountStateSource() override = default;

    AppAuthState current() const { return m_state; }
    // Replaces the state and tells listeners (previous, next) when it differs.
    void setState(const AppAuthState &state);

signals:
    void changed(const AppAuthState &previous, const AppAuthState &next);

private:
    AppAuthState m_state;
};
