#pragma once

#include "features/reader/domain/reader_actions.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The toolbar-buttons sheet over the reader settings: which of the actions this reader offers are on the bar
// (in stored order, display pinned) and which are off, switched and reordered through the settings notifier.
// It follows the settings, so a change shows at once here and in the bar behind.
class ReaderActionsSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList available READ available WRITE setAvailable NOTIFY changed)
    Q_PROPERTY(QStringList shown READ shown NOTIFY changed)
    Q_PROPERTY(QStringList hidden READ hidden NOTIFY changed)
    // Shown actions besides display, and the limit (4).
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(int limit READ limit CONSTANT)
public:
    explicit ReaderActionsSheetModel(QObject *parent = nullptr);

    QStringList available() const;
    void setAvailable(const QStringList &keys);
    QStringList shown() const;
    QStringList hidden() const;
    int shownCount() const;
    int limit() const { return 4; }

    // A hidden row's switch is enabled only below the limit.
    Q_INVOKABLE bool canTurnOn() const { return shownCount() < limit(); }
    Q_INVOKABLE void toggle(const QString &action, bool on);
    // A shown row dropped from index `from` at the list's index `to` (reported before removal).
    Q_INVOKABLE void reorder(int from, int to);
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    QList<ReaderAction> stored() const;
    QList<ReaderAction> m_available;
};
