#pragma once

#include "features/add_novel/domain/novel_preview.h"
#include "features/novel_search/domain/search_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DiscoverRepository;

// One source's catalogue as paged so far.
struct BrowseState {
    QList<NovelPreview> novels; // pages appended as they arrive, never de-duplicated
    bool loading = false;
    bool hasMore = true;
    int nextPage = 1;
    std::optional<QString> error;
    // The failure was the request's own (no answer, an error status): `error` is its request line, for the log.
    bool requestFailed = false;
};

// Pages through one source's catalogue. Page 1 is asked for right after creation; `loadMore` is dropped while
// a page is loading or after the last one. A failed page keeps what was received and is asked for again by
// the next `loadMore`.
class BrowseNotifier : public QObject
{
    Q_OBJECT
public:
    // The entry of `sourceId` while anyone holds it; a new one (starting at page 1) otherwise.
    static std::shared_ptr<BrowseNotifier> forSource(DiscoverRepository &repository, const QString &sourceId);

    BrowseNotifier(DiscoverRepository &repository, QString sourceId);
    const QString &sourceId() const { return m_sourceId; }
    const BrowseState &state() const { return m_state; }
    QCoro::Task<> loadMore();

signals:
    void changed();

private:
    void set(BrowseState state);
    DiscoverRepository &m_repository;
    QString m_sourceId;
    BrowseState m_state;
};

// A search of one source: data (the ranked hits; empty at first), loading, or the failure's text.
struct SourceSearchState {
    enum class Phase { Data, Loading, Error };
    Phase phase = Phase::Data;
    QList<NovelSearchResult> hits;
    QString error;
    // As BrowseState's: `error` is a failed request's line, for the log only.
    bool requestFailed = false;
};

class SourceSearchNotifier : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<SourceSearchNotifier> forSource(DiscoverRepository &repository, const QString &sourceId);

    SourceSearchNotifier(DiscoverRepository &repository, QString sourceId);
    const SourceSearchState &state() const { return m_state; }
    // Blanks clear without a request; anything else is sent trimmed and its hits ranked. A later search does
    // not cancel one in flight. Nothing is set once the entry is gone.
    QCoro::Task<> search(QString query);
    void clear();

signals:
    void changed();

private:
    void set(SourceSearchState state);
    DiscoverRepository &m_repository;
    QString m_sourceId;
    SourceSearchState m_state;
};
