#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// The emoji the service allows as avatars, for the picker: asked once per run through the profile notifier.
class AvatarEmojisModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QStringList emojis READ emojis NOTIFY changed)
public:
    explicit AvatarEmojisModel(QObject *parent = nullptr);
    QString status() const { return m_status; }
    QStringList emojis() const { return m_emojis; }

signals:
    void changed();

private:
    QString m_status = QStringLiteral("loading");
    QStringList m_emojis;
};
