#pragma once

#include "core/state/keyed_registry.h"
#include "features/library/domain/library_search.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class TermRules;

// One report of a running search: every hit so far (file and text order), files searched of the total,
// whether it is the last one and whether the 1,000-hit cap ended it.
struct BookSearchProgress {
    QList<SearchHit> hits;
    int scanned = 0;
    int total = 0;
    bool done = false;
    bool capped = false;
};

// One search over a novel's stored chapter files: batches of 40 files, one after another, each searched in a
// background worker with the hits it may still add, a report after each batch, and a stop at 1,000 hits.
// Deleting it (or cancel()) stops it after the batch in progress; no report comes after that.
class BookSearchRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatch = 40;
    static constexpr int kHitCap = 1000;

    BookSearchRun(QList<ChapterFile> files, SearchMatchMode mode, QString query, QList<TermRule> rules,
                  QObject *parent = nullptr);
    ~BookSearchRun() override;
    // Starts the batches (the first report comes from the event loop, never from inside this call).
    void start();
    void cancel() { m_cancelled = true; }

signals:
    void progress(const BookSearchProgress &report);
    void failed(const QString &error);

private:
    QCoro::Task<> runBatches();

    QList<ChapterFile> m_files;
    SearchMatchMode m_mode;
    QString m_query;
    QList<TermRule> m_rules;
    bool m_cancelled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The search of one novel: the query and mode of the current or last search, its hits as they come, the hit
// the reader is on and whether the reader's hit bar shows. The search screen drives it and the reader steps
// through its hits; a running search goes on while the screen is closed. Every change emits changed().
class BookSearchSession : public QObject
{
    Q_OBJECT
public:
    using LoadFiles = std::function<QCoro::Task<QList<ChapterFile>>()>;
    using LoadRules = std::function<QCoro::Task<QList<TermRule>>()>;

    BookSearchSession(LoadFiles loadFiles, LoadRules loadRules, QObject *parent = nullptr);
    ~BookSearchSession() override;

    const QString &query() const { return m_query; }
    SearchMatchMode mode() const { return m_mode; }
    const QList<SearchHit> &hits() const { return m_hits; }
    int scanned() const { return m_scanned; }
    int total() const { return m_total; }
    // Files of the current search; none while no search started (a query that cannot run).
    std::optional<int> fileCount() const { return m_fileCount; }
    bool running() const { return m_running; }
    bool capped() const { return m_capped; }
    std::optional<int> selected() const { return m_selected; }
    bool barShown() const { return m_barShown; }
    bool barVisible() const { return m_barShown && m_selected && !m_hits.isEmpty(); }

    // Starts a search unless the same query and mode runs or has its result. A failure listing the files
    // reaches the caller (the search is then not running).
    QCoro::Task<> run(QString query, SearchMatchMode mode);
    // Takes over a finished result found elsewhere (the library search), in anyCase.
    void adopt(bool capped, int fileCount, QList<SearchHit> hits, const QString &query);
    void select(int index);
    void hideBar();

signals:
    void changed();

private:
    void stopRun();

    LoadFiles m_loadFiles;
    LoadRules m_loadRules;
    QString m_query;
    SearchMatchMode m_mode = SearchMatchMode::anyCase;
    QList<SearchHit> m_hits;
    int m_scanned = 0;
    int m_total = 0;
    std::optional<int> m_fileCount;
    bool m_running = false;
    bool m_capped = false;
    std::optional<int> m_selected;
    bool m_barShown = false;
    int m_generation = 0;
    std::unique_ptr<BookSearchRun> m_run;
};

// One search session per novel key ("book:" keys for books) while someone holds it; each keeps the novel's
// term rules loaded, searches the chapters stored in the variant the reader uses and waits for the rules at
// most 3 s. A scope service.
class BookSearchSessions
{
public:
    BookSearchSessions();
    static BookSearchSessions &instance();
    static std::unique_ptr<BookSearchSessions> create(AppScope &);
    std::shared_ptr<BookSearchSession> acquire(const QString &novelKey) { return m_live.acquire(novelKey); }
    std::shared_ptr<BookSearchSession> peek(const QString &novelKey) const { return m_live.peek(novelKey); }
    // Keeps a novel's search alive (while its reader is open, or about to open) until releaseHeld().
    std::shared_ptr<BookSearchSession> hold(const QString &novelKey);
    void releaseHeld() { m_held.clear(); }

private:
    KeyedRegistry<QString, BookSearchSession> m_live;
    QHash<QString, std::shared_ptr<BookSearchSession>> m_held;
};
