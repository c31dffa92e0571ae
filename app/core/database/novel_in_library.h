#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class AppDatabase;
template <class T>
class QueryWatcher;

// Whether web novels are in the library, as a live value: the `novels` rows of the watched keys, read at once
// and again after every change to the table. The screens that offer "add" or show "in library" follow it, so
// an add or a removal made anywhere else shows at once. One key (`novelKey`, `inLibrary`) or several
// (`watch`, `contains`). Not known until the first read; a failed read leaves the last answer.
class NovelInLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(bool inLibrary READ inLibrary NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
public:
    // `db` null: the database of the process-wide database service, taken at each new watch.
    explicit NovelInLibrary(QObject *parent = nullptr);
    NovelInLibrary(AppDatabase *db, QObject *parent);
    ~NovelInLibrary() override;

    QString novelKey() const { return m_keys.size() == 1 ? m_keys.first() : QString(); }
    void setNovelKey(const QString &key);
    void watch(const QStringList &keys);
    bool inLibrary() const;
    bool known() const;
    bool contains(const QString &key) const;
    QSet<QString> present() const;

signals:
    void novelKeyChanged();
    void changed();

private:
    AppDatabase *m_db = nullptr;
    QStringList m_keys;
    std::unique_ptr<QueryWatcher<QSet<QString>>> m_watch;
};
