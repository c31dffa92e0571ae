#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The actions of the onboarding screen: skip, finish and the notification step. Leaving goes to "/" (the
// router would do the same once the row is completed). The notification request goes through the
// notification service; a failing or refused request counts as declined, and taps while it runs are ignored.
class OnboardingFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // The permission request; tests put in one that waits or fails.
    using PermissionRequest = std::function<QCoro::Task<bool>()>;
    static void setPermissionRequestForTests(PermissionRequest request);

    explicit OnboardingFlow(QObject *parent = nullptr);
    bool busy() const { return m_busy; }

    Q_INVOKABLE void skip();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void enableNotifications();
    Q_INVOKABLE void declineNotifications();

    // Starts a write from a tap without awaiting it: a failure is logged under "[Onboarding]" after `failure`,
    // the screen stays.
    static void startLogged(QCoro::Task<> task, QString failure = QStringLiteral("onboarding write failed: "));

    // The same as awaitable tasks (the invokables start them).
    QCoro::Task<> runComplete(bool skipped);
    QCoro::Task<> runEnableNotifications();
    QCoro::Task<> runDeclineNotifications();

signals:
    void busyChanged();
    // The flow left the screen for the library.
    void left();

private:
    void setBusy(bool busy);
    bool m_busy = false;
};

// The slides' shared look rules for QML (singleton OnboardingRules).
class OnboardingRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static bool isWide(double width, double height);
    Q_INVOKABLE static double titleLetterSpacing(double size);
    Q_INVOKABLE static QString titleMarkup(const QString &text, const QString &localeName);
};

#include <QList>
#include <QPair>
#include <QUrl>

void registerOnboardingQml();
// The screens of this area by the names the route table gives them.
QList<QPair<QString, QUrl>> onboardingScreens();
