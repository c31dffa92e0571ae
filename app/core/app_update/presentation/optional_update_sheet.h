#pragma once

#include "core/app_update/app_update_decision.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppScope;
class Clock;
class QQmlEngine;
class QJSEngine;

// The optional-update sheet's state for the view: the offer's texts and what its three buttons do. The root
// view presents it when `openRequested` fires (it sets presenterReady once it can) and reports its closing
// through finish(). A click outside closes it without recording anything.
class OptionalUpdateSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool presenterReady READ presenterReady WRITE setPresenterReady NOTIFY presenterReadyChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "v" and the latest version, or empty.
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString ctaUpdate READ ctaUpdate NOTIFY changed)
    Q_PROPERTY(QString ctaLater READ ctaLater NOTIFY changed)
    Q_PROPERTY(QString ctaSkipVersion READ ctaSkipVersion NOTIFY changed)
public:
    static OptionalUpdateSheet &instance();
    static OptionalUpdateSheet *create(QQmlEngine *, QJSEngine *);
    static std::unique_ptr<OptionalUpdateSheet> create(AppScope &);

    // Opens the sheet and completes when it closed. One sheet at a time: a second request waits.
    QCoro::Task<> show(OptionalUpdate update);
    // Opens it without waiting (the developer tools).
    void open(const OptionalUpdate &update);

    bool presenterReady() const { return m_presenterReady; }
    void setPresenterReady(bool ready);
    bool isOpen() const { return m_open; }
    QString title() const { return m_update.title; }
    QString versionLabel() const;
    QString message() const { return m_update.message; }
    QString ctaUpdate() const { return m_update.ctaUpdate; }
    QString ctaLater() const { return m_update.ctaLater; }
    QString ctaSkipVersion() const { return m_update.ctaSkipVersion; }

    // The buttons; each asks the view to close the sheet (closeRequested) while it is still shown.
    // Update: a reminder is recorded and the store opens. Later: a reminder. Skip: the latest version is skipped.
    Q_INVOKABLE void update();
    Q_INVOKABLE void later();
    Q_INVOKABLE void skip();
    // The sheet was closed, by any means.
    Q_INVOKABLE void finish();

signals:
    void presenterReadyChanged();
    void changed();
    void openRequested();
    void closeRequested();
    void closed();

private:
    OptionalUpdateSheet() = default;
    void requestClose();

    bool m_presenterReady = false;
    bool m_open = false;
    OptionalUpdate m_update;
};

// The launch prompt: after the wait that keeps the first seconds free, an effective optional update whose
// style is popup or both opens the sheet when the reminder bookkeeping allows it for its interval and version.
// Returns whether the sheet was shown. When `until` goes first, the wait ends there and nothing is shown.
QCoro::Task<bool> optionalUpdateAtLaunch(Clock &clock, std::chrono::milliseconds wait, const QObject *until = nullptr);
