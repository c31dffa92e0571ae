#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The API endpoint administration page: an administrator replaces the API base address. The gate is checked
// by the page itself (isAdmin), not only by the entries that lead to it. Texts are fixed English.
class AdminApiEndpoint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(QString defaultUrl READ defaultUrl NOTIFY changed)
    Q_PROPERTY(QString activeUrl READ activeUrl NOTIFY changed)
    Q_PROPERTY(QString overrideUrl READ overrideUrl NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString exampleUrl READ exampleUrl CONSTANT)
public:
    explicit AdminApiEndpoint(QObject *parent = nullptr);

    bool isAdmin() const;
    QString defaultUrl() const;
    QString activeUrl() const;
    QString overrideUrl() const;
    bool saving() const { return m_saving; }
    static QString exampleUrl() { return QStringLiteral("https://api.example.com/"); }

    // A full http or https address with a host (after trimming); empty text is valid (no override).
    static bool isAcceptableOverride(const QString &text);

    // Stores the trimmed text as the override (empty clears it) and points the shared client at the address
    // now in force. Refused (message only) for an address that is not full, and without the gate.
    Q_INVOKABLE void save(const QString &text);
    Q_INVOKABLE void reset();

signals:
    void changed();
    // A message for the page's snack bar and how long it shows (ms).
    void message(const QString &text, int durationMs);
    void fieldCleared();

private:
    void apply();
    bool m_saving = false;
};


// The developer tools page's actions. Rows that lead to pages are plain pushes in the view.
class DeveloperTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A simulated app update is set (the last row then clears it).
    Q_PROPERTY(bool simulatedUpdate READ simulatedUpdate NOTIFY simulatedUpdateChanged)
public:
    explicit DeveloperTools(QObject *parent = nullptr);

    bool simulatedUpdate() const;

    Q_INVOKABLE void replayOnboarding();
    // Reports the error to the application's handling of uncaught errors (the log) on the next turn; the
    // application keeps running.
    Q_INVOKABLE void forceCrash();
    Q_INVOKABLE void resetAdConsent();
    Q_INVOKABLE void showAdConsentForm();
    Q_INVOKABLE void armWhatsNew();
    Q_INVOKABLE void simulateNewChapters();
    // Through the rating service, which owns the prompts and the inline card (both off on this build).
    Q_INVOKABLE void showRatePrompt();
    Q_INVOKABLE void resetInlineRateCard();
    // Every bundled release of this platform in the what's-new sheet; nothing when there is none.
    Q_INVOKABLE void showAllWhatsNew();
    // Sets the simulated update (version 99.0.0, banner and popup) as the update override, or clears it.
    Q_INVOKABLE void toggleSimulatedUpdate();

    // The message after a simulation of `bumped` novels.
    static QString simulationMessage(int bumped);

signals:
    void message(const QString &text, int durationMs);
    void simulatedUpdateChanged();
};

// The routed screens of this area, by the names the route table gives them.
QList<QPair<QString, QUrl>> adminScreens();
void registerAdminQml();
