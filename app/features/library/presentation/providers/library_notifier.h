#pragma once

#include "features/library/domain/novel_with_progress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class LibraryService;
class LibraryViewOptions;
class PendingNovelRemovals;
template <class T>
class DistinctWatch;

// A novel whose chapter total grew in a sweep; the current total is always above the previous one.
struct NovelGrowth
{
    QString novelKey;
    int previousCount = 0;
    int currentCount = 0;
    bool operator==(const NovelGrowth &) const = default;
    // "NovelGrowth(key previous→current)", for logs.
    QString toString() const;
};

// The library's sweep for new chapters. The update-checks area installs the working service with
// installFactory(); without one a sweep finds nothing and asks no one.
class NewChapterService
{
public:
    using Factory = std::function<std::unique_ptr<NewChapterService>(AppScope &)>;
    virtual ~NewChapterService() = default;
    static NewChapterService &instance();
    static std::unique_ptr<NewChapterService> create(AppScope &);
    static void installFactory(Factory factory);

    // The growths in the order they were applied; empty when throttled or when nothing is eligible.
    virtual QCoro::Task<QList<NovelGrowth>> checkAll(bool force);

private:
    static Factory &factory();
};

// The novels shelf list: rebuilt when a view option, the pending removals, the downloaded set (while
// downloaded-only is on) or the novels, novel_categories or library_categories table changes; never for
// reading progress alone. Rows whose status the shelf hides or whose removal is pending are left out.
class LibraryNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
public:
    LibraryNotifier(LibraryService &service, LibraryViewOptions &options, PendingNovelRemovals &pending,
                    NewChapterService *newChapters = nullptr, QObject *parent = nullptr);
    ~LibraryNotifier() override;

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool hasValue() const { return m_rows.has_value(); }
    const QList<NovelWithProgress> &rows() const;
    int count() const { return m_rows ? int(m_rows->size()) : 0; }
    // Builds of the list so far (tests and measurements).
    int builds() const { return m_builds; }

    // Forces a new build.
    Q_INVOKABLE void invalidate();
    // Every shelf list alive rebuilds (after a sweep: new totals, badges and covers).
    static void invalidateAll();
    // The sweep through this notifier's service (the installed one when it was given none); logged, failures
    // pass through.
    QCoro::Task<QList<NovelGrowth>> checkNewChapters(bool force);
    static QCoro::Task<QList<NovelGrowth>> checkNewChaptersWith(NewChapterService &service, bool force);
    // Every chapter of the novel read, through this list's service: logged, failures pass through. The novel
    // page has no list of its own and takes the same road with the process-wide service.
    QCoro::Task<> markAllRead(QString novelKey);
    static QCoro::Task<> markAllReadWith(LibraryService &service, QString novelKey);

signals:
    void stateChanged();

private:
    void scheduleBuild();
    QCoro::Task<> build(int generation);
    void followDownloadedKeys();

    LibraryService &m_service;
    LibraryViewOptions &m_options;
    PendingNovelRemovals &m_pending;
    NewChapterService *m_newChapters;
    std::unique_ptr<DistinctWatch<QSet<QString>>> m_downloaded;
    std::optional<QList<NovelWithProgress>> m_rows;
    bool m_loading = true;
    bool m_buildQueued = false;
    QString m_error;
    int m_generation = 0;
    int m_builds = 0;
    int m_novelsSignal = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
