#pragma once

#include "features/library/domain/novel_with_progress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

class LibraryService;
class LibraryViewOptions;
class PendingNovelRemovals;
template <class T>
class DistinctWatch;

// A novel whose chapter count grew in an update check.
struct NovelGrowth
{
    QString novelKey;
    int before = 0;
    int after = 0;
};

// What the library asks of the update checks (their area fills it).
class NewChapterService
{
public:
    virtual ~NewChapterService() = default;
    virtual QCoro::Task<QList<NovelGrowth>> checkAll(bool force) = 0;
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
    QCoro::Task<QList<NovelGrowth>> checkNewChapters(bool force);
    QCoro::Task<> markAllRead(QString novelKey);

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
