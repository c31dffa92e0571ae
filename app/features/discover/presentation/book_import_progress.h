#pragma once

#include "features/books/domain/local_import_queue.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One queued book import as its progress dialog shows it: the name, the progress, whether a cancel is
// pending, and whether the task still waits or runs (`active`; once false the dialog ends). Follows the
// application's import queue.
class BookImportProgress : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
public:
    explicit BookImportProgress(QObject *parent = nullptr);

    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &id);
    QString name() const;
    double progress() const;
    bool cancelling() const;
    bool active() const;
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    std::optional<LocalImportTask> task() const;

    QString m_taskId;
    bool m_following = false;
};
