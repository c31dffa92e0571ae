#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class NotificationFeed;

// The inbox screen's backing object: its state and sections built from the feed, and the row actions.
// Each section is {label, rows}; each row {id, title, body, age, unread, icon, iconOnAccent, cover, coverFallback}.
class NotificationInbox : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
public:
    explicit NotificationInbox(QObject *parent = nullptr);

    QString state() const;
    QString errorText() const;
    QVariantList sections() const { return m_sections; }

    Q_INVOKABLE void markAllRead();
    Q_INVOKABLE void clearRead();
    Q_INVOKABLE void remove(qint64 id);
    // Marks the row read, then follows its payload (a row whose payload does not decode is only marked).
    Q_INVOKABLE void open(qint64 id);

signals:
    void changed();

private:
    void rebuild();

    NotificationFeed &m_feed;
    QVariantList m_sections;
};

void registerNotificationsQml();

// The routed screens of this area, by the names the route table gives them.
QList<QPair<QString, QUrl>> notificationScreens();
