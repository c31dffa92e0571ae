#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

class AppScope;

// Registers ResetPasswordModel and the PostSignInBanner singleton (the scope's instance) in Velmora.Auth; called
// before the root view loads.
void registerAccountViewsQml();

// The reset-password screen's logic: validation on submit, the busy flag, the shared visibility of both
// fields, and the update through the account notifier. The view shows what it reports.
class ResetPasswordModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool obscured READ obscured NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY changed)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY changed)
public:
    explicit ResetPasswordModel(QObject *parent = nullptr);

    bool obscured() const { return m_obscured; }
    bool busy() const { return m_busy; }
    // Worded when read, so a language chosen meanwhile shows at once.
    QString newPasswordError() const;
    QString confirmError() const;

    // Does nothing while busy.
    Q_INVOKABLE void toggleObscured();
    // Goes to "/"; nothing while busy.
    Q_INVOKABLE void close();
    // Validates both fields; when they are valid, sends the new password exactly as typed.
    Q_INVOKABLE bool submit(const QString &newPassword, const QString &confirmation);

    static QString validateNewPassword(const QString &text);
    static QString validateConfirmation(const QString &newPassword, const QString &confirmation);

signals:
    void changed();
    // The password was changed: the view shows `message` and goes to "/".
    void succeeded(const QString &message);
    // The view shows `message` in the error colour until closed.
    void failed(const QString &message);

private:
    QCoro::Task<> update(QString newPassword);

    bool m_obscured = true;
    bool m_busy = false;
    // What the last submit found wrong; the words are made when read.
    bool m_tooShort = false;
    bool m_mismatch = false;
};

// The post-sign-in banner's state, following the post-sign-in sync: whether a banner is placed, what its card
// shows, and when it leaves by itself (2.6 s after the sync finished).
class PostSignInBanner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool placed READ placed NOTIFY placedChanged)
    Q_PROPERTY(bool present READ present NOTIFY stateChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY stateChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY stateChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY stateChanged)
public:
    static constexpr int kAutoLeaveMs = 2600;

    static PostSignInBanner &instance();
    static std::unique_ptr<PostSignInBanner> create(AppScope &);
    ~PostSignInBanner() override;

    bool placed() const { return m_placed; }
    bool present() const;
    bool finished() const;
    QString accountLine() const;
    QString statusLine() const;
    QString counter() const;
    double progress() const;
    // {label, status ("pending", "running", "done", "failed"), later ("next sync" for a failed step)}.
    QVariantList steps() const;

    // The banner asks to leave: by a tap, or by itself. Once per placement.
    Q_INVOKABLE void requestLeave();
    // The banner's exit has played: the finished sync is dismissed and the banner removed.
    Q_INVOKABLE void left();

signals:
    void placedChanged();
    void stateChanged();
    // The banner plays its exit and then calls left().
    void leaveRequested();

private:
    PostSignInBanner();
    void onSyncChanged();
    QCoro::Task<> leaveLater(quint64 generation);

    bool m_placed = false;
    bool m_leaving = false;
    bool m_wasFinished = false;
    bool m_syncPresent = false;
    quint64 m_timer = 0;
};
