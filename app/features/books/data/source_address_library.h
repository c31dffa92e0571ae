#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

template <class T>
class QueryWatcher;
class AppDatabase;

// Which books of one origin are on the shelf: each imported book's source address mapped to its book key,
// read again whenever the books table changes. Empty until the first read arrives.
class SourceAddressLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap bySource READ bySourceMap NOTIFY changed)
public:
    SourceAddressLibrary(AppDatabase &db, QString origin, QObject *parent = nullptr);
    ~SourceAddressLibrary() override;


    QHash<QString, QString> bySource() const;
    QVariantMap bySourceMap() const { return m_map; }
    // The key of the book imported from `sourceUrl`, or empty.
    Q_INVOKABLE QString bookKeyFor(const QString &sourceUrl) const { return bySource().value(sourceUrl); }

signals:
    void changed();

private:
    std::unique_ptr<QueryWatcher<QHash<QString, QString>>> m_watch;
    QVariantMap m_map;
};
