#pragma once

#include "features/auth/domain/account_state.h"
#include "features/settings/seams/community_profile.h"
#include "features/settings/seams/settings_neighbours.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The account screen's state and every account operation started from it. The view draws; this runs the
// requests under one loading dialog and reports failures by their code. Every flow asks, after each wait,
// whether the screen (this object, owned by it) still exists before it touches anything.
class AccountScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString body READ body NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString memberEmail READ memberEmail NOTIFY stateChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY stateChanged)
    // No keyring answers: the session is kept only until the program quits.
    Q_PROPERTY(bool secretsKeptUntilQuit READ secretsKeptUntilQuit NOTIFY stateChanged)
    Q_PROPERTY(bool registerMode READ registerMode WRITE setRegisterMode NOTIFY formChanged)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY formChanged)
    // The form's typed text lives with the screen, so it outlasts the guest view across a sign-in and sign-out
    // while the screen stays open. Kept in memory only.
    Q_PROPERTY(QString typedEmail READ typedEmail WRITE setTypedEmail NOTIFY typedChanged)
    Q_PROPERTY(QString typedPassword READ typedPassword WRITE setTypedPassword NOTIFY typedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingTitle READ loadingTitle NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingSubtitle READ loadingSubtitle NOTIFY loadingChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY loadingChanged)
    // An account removal runs (from the confirmation until the service answers).
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
public:
    explicit AccountScreenModel(QObject *parent = nullptr);

    QString body() const;
    QString notice() const;
    QString errorText() const;
    QString memberEmail() const;
    QString accountEmail() const;
    static bool secretsKeptUntilQuit();
    bool registerMode() const { return m_register; }
    void setRegisterMode(bool on);
    bool obscure() const { return m_obscure; }
    void setObscure(bool on);
    QString typedEmail() const { return m_typedEmail; }
    void setTypedEmail(const QString &text);
    QString typedPassword() const { return m_typedPassword; }
    void setTypedPassword(const QString &text);
    bool busy() const { return m_busy; }
    bool loadingShown() const { return m_loadingShown; }
    QString loadingTitle() const { return m_loadingTitle; }
    QString loadingSubtitle() const { return m_loadingSubtitle; }
    QString progressText() const;
    bool deleting() const { return m_deleting; }

    Q_INVOKABLE static QString emailError(const QString &text);
    Q_INVOKABLE static QString passwordError(const QString &text);
    // Checks the form; when it passes, sends it (the e-mail trimmed, the password as typed). False when the form
    // did not pass, so nothing was sent.
    Q_INVOKABLE bool submit(const QString &email, const QString &password);
    Q_INVOKABLE void retry();
    // After the sign-in e-mail sheet: sends the e-mail, then asks for the code sheet.
    Q_INVOKABLE void sendSignInEmail(const QString &email);
    Q_INVOKABLE void sendPasswordReset(const QString &email);
    // After the confirmations.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteAccount();
    // The loading dialog: one at a time.
    Q_INVOKABLE void showLoading(const QString &title, const QString &subtitle);
    Q_INVOKABLE void hideLoading();
    Q_INVOKABLE void reportProgress(int done, int total);
    // "terms" or "privacy" in the external browser.
    Q_INVOKABLE void openLink(const QString &page);

    // Delete sheet rules.
    Q_INVOKABLE static bool deleteMatches(const QString &typed, const QString &email);
    Q_INVOKABLE static QString deleteExpected(const QString &email);
    Q_INVOKABLE static QString deleteDisplayEmail(const QString &email);
    Q_INVOKABLE static bool emailShapeValid(const QString &text);

signals:
    void stateChanged();
    void formChanged();
    void typedChanged();
    void loadingChanged();
    void deletingChanged();
    // The persistent error bar.
    void errorShown(const QString &message);
    // A confirmation on the accent colour (the reset link).
    void infoShown(const QString &message);
    // A plain snack bar.
    void snackShown(const QString &message);
    void codeSheetRequested(const QString &email);

private:
    void refreshState();
    std::optional<AppAuthState> shownState() const;
    QCoro::Task<> runSubmit(QString email, QString password, bool registering);
    // The sign-in e-mail (then the code sheet) or the password reset (then a confirmation).
    QCoro::Task<> runEmailRequest(QString email, bool reset);
    QCoro::Task<> runSignOut();
    QCoro::Task<> runDelete();

    std::optional<AppAuthState> m_last;
    // The guest session could not reach the server; kept until an account state arrives.
    bool m_unreachable = false;
    bool m_register = false;
    bool m_obscure = true;
    QString m_typedEmail;
    QString m_typedPassword;
    bool m_busy = false;
    bool m_loadingShown = false;
    bool m_deleting = false;
    QString m_loadingTitle;
    QString m_loadingSubtitle;
    int m_done = 0;
    int m_total = 0;
};

// The e-mail code sheet: the code field, verification, the 60 s resend cooldown on the application clock, and
// closing once the account is signed in (also through the link in the same e-mail).
class EmailCodeSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(bool resending READ resending NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString info READ info NOTIFY changed)
    Q_PROPERTY(bool codeValid READ codeValid NOTIFY changed)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
    Q_PROPERTY(bool canResend READ canResend NOTIFY changed)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY changed)
public:
    explicit EmailCodeSheetModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString code() const { return m_code; }
    int secondsLeft() const { return m_secondsLeft; }
    bool verifying() const { return m_verifying; }
    bool resending() const { return m_resending; }
    QString error() const { return m_error; }
    QString info() const { return m_info; }
    // The code has the length a sent code has (6 to 10 digits).
    bool codeValid() const;
    bool canVerify() const;
    bool canResend() const;
    QString resendLabel() const;

    // Keeps the digits of what was typed (at most 10), clears the error; the kept text.
    Q_INVOKABLE QString setCode(const QString &typed);
    // Starts the cooldown (the sheet opened).
    Q_INVOKABLE void start();
    Q_INVOKABLE void verify();
    Q_INVOKABLE void resend();

signals:
    void changed();
    // The sheet closes: true when the account is signed in.
    void finished(bool signedIn);

private:
    void startCooldown();
    QCoro::Task<> countDown(quint64 generation);
    QCoro::Task<> runVerify();
    QCoro::Task<> runResend();

    QString m_email;
    QString m_code;
    int m_secondsLeft = 0;
    quint64 m_generation = 0;
    bool m_verifying = false;
    bool m_resending = false;
    bool m_closed = false;
    QString m_error;
    QString m_info;
};

// The profile edits of one account view (guest or member): the edit fields filled once from the loaded profile,
// the dirty rule, the avatar pick, revert and save with its error texts.
class ProfileEditModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool member READ member WRITE setMember NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString chosenEmoji READ chosenEmoji NOTIFY changed)
    Q_PROPERTY(QString nicknameError READ nicknameError NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool justSaved READ justSaved NOTIFY changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString memberSince READ memberSince NOTIFY changed)
    Q_PROPERTY(bool nameEffectsOffered READ nameEffectsOffered NOTIFY changed)
    Q_PROPERTY(QString nameEffectSubtitle READ nameEffectSubtitle NOTIFY changed)
    Q_PROPERTY(bool wardrobeOffered READ wardrobeOffered NOTIFY changed)
    Q_PROPERTY(QString wardrobeSubtitle READ wardrobeSubtitle NOTIFY changed)
    // What the hero avatar wears (empty for none) and the effect the display name is drawn with (empty for none:
    // no effect worn, name effects switched off or the profile not loaded).
    Q_PROPERTY(QString wornFrame READ wornFrame NOTIFY changed)
    Q_PROPERTY(QString wornAvatar READ wornAvatar NOTIFY changed)
    Q_PROPERTY(QString nameEffect READ nameEffect NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    explicit ProfileEditModel(QObject *parent = nullptr);

    bool member() const { return m_member; }
    void setMember(bool on);
    QString status() const;
    QString nickname() const { return m_nickname; }
    QString chosenEmoji() const { return m_chosenEmoji; }
    QString nicknameError() const { return m_error; }
    bool saving() const { return m_saving; }
    bool justSaved() const { return m_justSaved; }
    bool dirty() const;
    QString displayName() const;
    QString memberSince() const;
    bool nameEffectsOffered() const;
    QString nameEffectSubtitle() const;
    bool wardrobeOffered() const;
    QString wardrobeSubtitle() const;
    QString wornFrame() const;
    QString wornAvatar() const;
    QString nameEffect() const;
    static int maxLength();

    // A change of the nickname text by the user (cut at 32 characters); clears the error.
    Q_INVOKABLE void setNickname(const QString &text);
    Q_INVOKABLE void pickAvatar();
    Q_INVOKABLE void revert();
    Q_INVOKABLE void save();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openNameEffects();
    Q_INVOKABLE void openWardrobe();

signals:
    void changed();
    // The nickname field shows a new error text: it shakes.
    void shake();
    // The nickname field gives up its focus.
    void unfocus();

private:
    void sync();
    void setError(const QString &error);
    QCoro::Task<> runPick();
    QCoro::Task<> runSave(CommunityProfile stored);
    QCoro::Task<> clearJustSaved();

    bool m_member = false;
    bool m_synced = false;
    QString m_nickname;
    QString m_chosenEmoji;
    QString m_savedNickname;
    QString m_savedEmoji;
    QString m_error;
    bool m_saving = false;
    bool m_justSaved = false;
    quint64 m_savedGeneration = 0;
};

// The standing the hero avatar wears: ranked while the progression's view has loaded and the progression is on,
// then with the rank and level of that standing; unranked (rank and level 0) otherwise.
class HeroAvatarStanding : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ranked READ ranked NOTIFY changed)
    Q_PROPERTY(int rank READ rank NOTIFY changed)
    Q_PROPERTY(int level READ level NOTIFY changed)
public:
    explicit HeroAvatarStanding(QObject *parent = nullptr);

    bool ranked() const { return m_standing.has_value(); }
    int rank() const { return m_standing ? m_standing->rank : 0; }
    int level() const { return m_standing ? m_standing->level : 0; }

signals:
    void changed();

private:
    void refresh();
    std::optional<NeighbourStanding> m_standing;
};

// The measures the account views draw with, for QML.
class AccountLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int entranceMs READ entranceMs CONSTANT)
public:
    using QObject::QObject;
    static int entranceMs();
    // The hero avatar's measures for a disc of that diameter (halo, emojiSize, badge, editIcon, ring, badgeInset).
    Q_INVOKABLE static QVariantMap heroMetrics(double size);
    Q_INVOKABLE static int entranceDelay(int index);
    Q_INVOKABLE static double shakeOffset(double t);
};
