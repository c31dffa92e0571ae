#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The site icons of the novel sources the service knows, by host in lower case, for the shelf's sort and group
// sheets. The sources area keeps it filled (empty until the catalogue has loaded, and without that area): a
// host without an icon shows its initial instead.
class LibrarySourceFavicons : public QObject
{
    Q_OBJECT
    // Bumped at each change, so that bindings that ask `of` follow.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    static LibrarySourceFavicons &instance();

    int revision() const { return m_revision; }
    void setFavicons(QHash<QString, QString> byHost);
    // The icon's address for a host (any case, a leading "www." ignored), or "".
    Q_INVOKABLE QString of(const QString &host) const;

signals:
    void changed();

private:
    QHash<QString, QString> m_byHost;
    int m_revision = 0;
};
