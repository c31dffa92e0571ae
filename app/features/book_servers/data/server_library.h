#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class AppDatabase;
class AppScope;
template <class T>
class QueryWatcher;

// The books already imported from a book server, by the address they were fetched from (the entry key of
// their server entry). Follows the library: every import or removal reloads the map. UI thread only.
class ServerLibrary : public QObject
{
    Q_OBJECT
public:
    explicit ServerLibrary(AppDatabase &db, QObject *parent = nullptr);
    ~ServerLibrary() override;
    static std::unique_ptr<ServerLibrary> create(AppScope &scope);

    // The last map read (empty until the first read ends; kept while a reload runs or after it failed).
    QHash<QString, QString> books() const { return m_books; }
    QString bookKeyFor(const QString &entryKey) const { return m_books.value(entryKey); }

signals:
    void changed();

private:
    std::unique_ptr<QueryWatcher<QHash<QString, QString>>> m_watch;
    QHash<QString, QString> m_books;
};
