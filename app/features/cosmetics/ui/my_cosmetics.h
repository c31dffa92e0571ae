#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the reader wears, as other screens draw it: the frame and avatar art (none while cosmetics are switched
// off, the profile has not loaded or the bundled ids do not list the shown id), the name effect (none while
// name effects are switched off), and the name-effects setting. Follows the profile, the remote switches and
// the setting.
class MyCosmetics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString frame READ frame NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString nameEffect READ nameEffect NOTIFY changed)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
public:
    explicit MyCosmetics(QObject *parent = nullptr);

    QString frame() const;
    QString avatar() const;
    QString nameEffect() const;
    // "auto", "still" or "off".
    QString mode() const;
    void setMode(const QString &mode);

signals:
    void changed();
};
