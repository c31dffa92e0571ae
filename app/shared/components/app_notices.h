#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;

// Where a piece of logic shows a short message with an optional action (Undo).
class SnackBarHost
{
public:
    virtual ~SnackBarHost() = default;
    virtual void hideCurrent() = 0;
    virtual void show(const QString &message, const QString &actionLabel, std::chrono::milliseconds duration,
                      std::function<void()> onAction) = 0;
};

// The application's one notice host. Its snack bar sits on the root window above every page, so a notice given
// as a screen closes (a removal's Undo, "sources added") is still seen after that screen has gone. One notice
// shows at a time: a new one replaces the one on show, and the replaced notice's action can no longer run.
class AppNotices : public QObject, public SnackBarHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Created by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<AppNotices> create(AppScope &);
    static AppNotices &instance();
    static AppNotices *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void hideCurrent() override;
    void show(const QString &message, const QString &actionLabel, std::chrono::milliseconds duration,
              std::function<void()> onAction) override;
    // A notice without an action, from a view.
    Q_INVOKABLE void showText(const QString &message, int durationMs = 4000);
    // The same drawn on the accent colour: good news a screen gives as it closes.
    Q_INVOKABLE void showAccentText(const QString &message, int durationMs = 4000);
    // Whether notice `id` is drawn on the accent colour.
    Q_INVOKABLE bool isAccent(int id) const { return id != 0 && id == m_accentId; }

    // The bar's action was pressed for notice `id`; nothing when that notice has been replaced or hidden.
    Q_INVOKABLE void runAction(int id);
    // Notice `id` went by itself; its action is dropped.
    Q_INVOKABLE void expired(int id);
    // What the notice says when the desktop took no program for an address: no browser for a web address,
    // else that it could not be opened.
    static QString outsideFailureText(const QString &address);
    // That an address could not be opened (`message`, else outsideFailureText), with a Copy action for it.
    void showOutsideFailure(const QString &address, const QString &message = {});
    // The notice on show (0 for none).
    int current() const { return m_current; }

signals:
    // The root snack bar shows `message` for `durationMs`, with `actionLabel` as its action ("" for none).
    void shown(int id, const QString &message, const QString &actionLabel, int durationMs);
    void hidden();

private:
    AppNotices() = default;

    int m_current = 0;
    int m_lastId = 0;
    int m_accentId = 0;
    std::function<void()> m_action;
};
