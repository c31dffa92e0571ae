#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Places on the backup screen that a feature built on top of backup fills with a view of its own (the book
// cloud's section): the backup screen cannot import that feature's module, which itself depends on backup.
// Empty until filled, and then the screen shows nothing there.
class BackupScreenSlots : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl cloudSection READ cloudSection NOTIFY changed)
public:
    static BackupScreenSlots &instance();
    static BackupScreenSlots *create(QQmlEngine *, QJSEngine *);

    QUrl cloudSection() const { return m_cloudSection; }
    void setCloudSection(const QUrl &view);

signals:
    void changed();

private:
    BackupScreenSlots() = default;
    QUrl m_cloudSection;
};
