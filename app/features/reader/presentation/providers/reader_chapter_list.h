#pragma once

#include "features/reader/data/chapter_service.h"

#include <QObject>
#include <QVariantList>
#include <memory>
#include <optional>

class AppDatabase;
class QueryWatcherBase;

// The chapter list a reader's drawer and scrubber show, for one family key (a novel key, or "book:" + a book
// key). A novel's list follows its stored chapter rows (ordered by index); while it has none, the service's
// list (meta.json, else the endpoint) stands in. A book's list is its sections, read once.
class ReaderChapterList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Each entry as {idx, title, isDownloaded}.
    Q_PROPERTY(QVariantList chapters READ chaptersList NOTIFY changed)

public:
    enum class Status { loading, data, error };
    Q_ENUM(Status)

    // Null: the application's database and chapter service.
    explicit ReaderChapterList(QString familyKey, AppDatabase *db = nullptr, ChapterService *service = nullptr,
                               QObject *parent = nullptr);
    ~ReaderChapterList() override;

    // One instance per family key while something holds it.
    static std::shared_ptr<ReaderChapterList> acquire(const QString &familyKey);
    // The list of a family key as its instance first delivers it (at once when one is held and has data);
    // the instance's error is thrown as a runtime error.
    static QCoro::Task<QList<ChapterInfo>> current(QString familyKey);

    Status status() const { return m_status; }
    QString error() const { return m_error; }
    const QList<ChapterInfo> &chapters() const { return m_chapters; }
    int count() const { return int(m_chapters.size()); }
    QVariantList chaptersList() const;

signals:
    void changed();

private:
    AppDatabase &db();
    ChapterService &service();
    void onRows();
    void deliver(QList<ChapterInfo> list);
    void fail(const QString &error);
    QCoro::Task<> loadBook();
    QCoro::Task<> fetchFromService(quint64 serial);

    QString m_familyKey;
    AppDatabase *m_db = nullptr;
    ChapterService *m_service = nullptr;
    Status m_status = Status::loading;
    QString m_error;
    QList<ChapterInfo> m_chapters;
    std::unique_ptr<QueryWatcherBase> m_watcher;
    std::function<QList<ChapterInfo>()> m_rows;
    quint64 m_serial = 0;
};

// The saved chapter index of a novel (the reading_progress row), following every change; -1 without a row.
class ReadingProgressWatch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int savedChapterIdx READ savedChapterIdx NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    explicit ReadingProgressWatch(QString novelKey, AppDatabase *db = nullptr, QObject *parent = nullptr);
    ~ReadingProgressWatch() override;
    std::optional<int> chapterIdx() const { return m_idx; }
    int savedChapterIdx() const { return m_idx.value_or(-1); }
    bool ready() const { return m_ready; }

signals:
    void changed();

private:
    std::unique_ptr<QueryWatcherBase> m_watcher;
    std::optional<int> m_idx;
    bool m_ready = false;
};
