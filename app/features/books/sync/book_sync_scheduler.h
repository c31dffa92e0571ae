#pragma once

#include "core/network/shared_run.h"
#include "features/books/seams/book_reader_links.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class AppDatabase;
class HttpClient;

// Turns shelf and place changes into pushes without one request per change: the shelf 5 s after the last
// change, a place 10 s after a new section or 60 s after scrolling (never put off by later changes, but an
// urgent one brings a slow one forward), everything pending at once on a flush. One push runs at a time; a
// push asked for meanwhile joins it. Shelf changes also go to listeners (the book cloud's upload schedule).
// Knows nothing of accounts: until `configure` nothing is ever pushed. Waits on the application clock.
class LiveBookSyncScheduler : public QObject, public BookSyncScheduler
{
public:
    static constexpr std::chrono::seconds kShelfWait{5};
    static constexpr std::chrono::seconds kSectionWait{10};
    static constexpr std::chrono::seconds kScrollWait{60};

    explicit LiveBookSyncScheduler(std::function<AppDatabase &()> db);
    ~LiveBookSyncScheduler() override;

    void configure(std::function<bool()> canSyncShelf, std::function<bool()> canSyncPlaces,
                   std::function<HttpClient *()> client);
    // The listener's handle, for removing it.
    int addShelfListener(std::function<void()> listener);
    void removeShelfListener(int handle);

    bool canSyncShelf() const { return m_canSyncShelf(); }
    bool canSyncPlaces() const { return m_canSyncPlaces(); }

    void shelfChanged() override;
    void scheduleShelf() override;
    void progressChanged(bool urgent) override;
    QCoro::Task<> flush() override;
    bool syncAllowed() const override { return m_canSyncPlaces(); }

    bool shelfPending() const { return m_shelfPending; }
    bool progressPending() const { return m_progressDueMs.has_value(); }

private:
    QCoro::Task<> waitThenRun(quint64 generation, std::chrono::milliseconds wait, bool shelf);
    QCoro::Task<> run(bool shelf);
    QCoro::Task<bool> pushes(bool shelf);
    HttpClient *client() const { return m_client ? m_client() : nullptr; }

    std::function<AppDatabase &()> m_db;
    std::function<bool()> m_canSyncShelf = [] { return false; };
    std::function<bool()> m_canSyncPlaces = [] { return false; };
    std::function<HttpClient *()> m_client;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;
    bool m_shelfPending = false;
    quint64 m_shelfGeneration = 0;
    std::optional<qint64> m_progressDueMs;
    quint64 m_progressGeneration = 0;
    SharedRun<bool> m_running;
};
