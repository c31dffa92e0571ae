#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The language sheet's rows and texts: the system row first, then the twelve languages; exactly the row of the
// current override is selected.
class AppLanguage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString systemLabel READ systemLabel NOTIFY changed)
    Q_PROPERTY(bool systemSelected READ systemSelected NOTIFY changed)
    // The settings row's text: flag, two spaces and the native name, or the system default text.
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY changed)
public:
    static AppLanguage &instance();
    static AppLanguage *create(QQmlEngine *, QJSEngine *);
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<AppLanguage> create(AppScope &);

    QVariantList rows() const;
    QString title() const;
    QString systemLabel() const;
    bool systemSelected() const;
    QString currentLabel() const;
    // "" chooses the system row. The change does not wait for the store.
    Q_INVOKABLE void choose(const QString &code);

    // Presents the sheet over the root view and completes when it closes (at once when no view presents it).
    QCoro::Task<> showSheet();
    // The same for QML callers, which do not wait.
    Q_INVOKABLE void openSheet();
    bool sheetOpen() const { return m_sheetOpen; }
    // The view reports that the sheet closed, by any means.
    Q_INVOKABLE void sheetClosed();

signals:
    void changed();
    // The root view opens the sheet.
    void sheetRequested();
    void sheetDone();

private:
    AppLanguage();
    // Asks the root view for the sheet; false when it is already open or no view presents it.
    bool presentSheet();
    bool m_sheetOpen = false;
};
