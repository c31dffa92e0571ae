#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class QueryWatcherBase;

// The user's per-chapter read marks (`chapter_reads`): one mark per (key, index), read or unread, overriding
// what the reading index says. Marks are only ever written, never removed one by one; a range is one
// transaction, so watchers see all of it or none. The key is the reader's key form: a novel key, a "local:"
// key or "book:" and a book key.
class ChapterReadsController : public QObject
{
    Q_OBJECT
public:
    static ChapterReadsController &instance();
    static std::unique_ptr<ChapterReadsController> create(AppScope &);
    // Null: the application's database.
    explicit ChapterReadsController(AppDatabase *db = nullptr, QObject *parent = nullptr);

    // A mark for every index from `from` to `to`, both included; nothing when from > to.
    QCoro::Task<> setRange(QString novelKey, int from, int to, bool read);
    // Flips the read state of one chapter as the reading index and the overrides given show it.
    QCoro::Task<> toggle(QString novelKey, int idx, std::optional<int> readingIndex, QMap<int, bool> overrides);
    // The reader finished a chapter.
    QCoro::Task<> markReadFromReader(QString novelKey, int idx);

    // For views: started and not awaited; a failed write is logged and the marks stay as they were.
    Q_INVOKABLE void markRange(const QString &novelKey, int from, int to, bool read);

    // Makes a chapter the reader finished a read mark here (done at start-up).
    static void installReaderMarks();

private:
    AppDatabase &db();
    void runLogged(QCoro::Task<> task);

    AppDatabase *m_db;
};

// A novel's marks as a map from chapter index to read flag, following every change of `chapter_reads`.
// A failed query reads as no marks.
class ChapterReadOverrides : public QObject
{
    Q_OBJECT
public:
    explicit ChapterReadOverrides(QString novelKey, AppDatabase *db = nullptr, QObject *parent = nullptr);
    ~ChapterReadOverrides() override;

    const QMap<int, bool> &value() const { return m_value; }
    bool loaded() const { return m_loaded; }

signals:
    void changed();

private:
    std::unique_ptr<QueryWatcherBase> m_watcher;
    QMap<int, bool> m_value;
    bool m_loaded = false;
};

// The overrides as a QML map (index as text -> bool).
QVariantMap overridesToVariant(const QMap<int, bool> &overrides);
QMap<int, bool> overridesFromVariant(const QVariantMap &overrides);
