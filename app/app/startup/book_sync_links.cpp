#include "app/startup/book_sync_links.h"

#include "app/lifecycle_conductor.h"
#include "app/startup/app_main.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/books/seams/book_cloud_kicks.h"
#include "features/books/seams/book_cloud_links.h"
#include "features/books/sync/book_sync.h"
#include "features/books/sync/book_sync_scheduler.h"

#include <QPointer>

namespace {

// The book cloud's calls into the book sync (restored places, cloud-only books forgotten, shelf pushes).
class BookCloudSyncBridge final : public BookCloudSyncCalls
{
public:
    QCoro::Task<> pullProgressIfNewer(QString bookKey) override
    {
        auto pulling = BookSync::instance().pullProgressIfNewer(bookKey);
        co_await std::move(pulling);
    }
    QCoro::Task<> forgetRemote(QString bookKey) override
    {
        auto forgetting = BookSync::instance().forgetRemote(bookKey);
        co_await std::move(forgetting);
    }
    void shelfChanged() override { BookSyncScheduler::instance().shelfChanged(); }
};

// The lifecycle's kicks and the shelf's changes reach the book cloud's runs.
class LifecycleBookCloudBridge final : public LifecycleBookCloud
{
public:
    void scheduleUpload() override { BookCloud::instance().shelfChanged(); }
    QCoro::Task<> kickUpload(bool resume) override
    {
        auto kicking = BookCloud::instance().kickUpload(resume);
        co_await std::move(kicking);
    }
    QCoro::Task<> kickDownload(bool resume) override
    {
        auto kicking = BookCloud::instance().kickDownload(resume);
        co_await std::move(kicking);
    }
};

} // namespace

void installBookCloudBridges()
{
    AppScope::instance().set<BookCloudSyncCalls>(std::make_unique<BookCloudSyncBridge>());
    AppScope::instance().set<LifecycleBookCloud>(std::make_unique<LifecycleBookCloudBridge>());
}

void AppMain::wireBookSync()
{
    // The book pushes run for a signed-in account while the application runs; the shared client carries them.
    const QPointer<AppMain> alive(this);
    auto signedIn = [alive] { return alive && AccountStateSource::instance().current().signedIn(); };
    auto *live = dynamic_cast<LiveBookSyncScheduler *>(&BookSyncScheduler::instance());
    if (!live)
        return;
    LiveBookSyncScheduler &scheduler = *live;
    scheduler.configure(signedIn, signedIn, []() -> HttpClient * {
        return DioClient::instance().isInitialised() ? &DioClient::instance().dio() : nullptr;
    });
    // A shelf change schedules the cloud copies' upload; the book cloud decides whether copies are on.
    m_bookShelfListener = scheduler.addShelfListener([signedIn] {
        if (signedIn())
            LifecycleBookCloud::instance().scheduleUpload();
    });
    // Text fingerprints of books imported before they existed, once, 20 s after set-up.
    m_background.push_back([](QPointer<AppMain> self) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(20), self.data());
        co_await wait;
        if (!self)
            co_return;
        try {
            LiveBookSync sync([]() -> AppDatabase & { return DatabaseService::instance().db(); }, [] { return nullptr; });
            auto backfill = sync.backfillTextRevs();
            const int count = co_await backfill;
            if (count > 0)
                logLine(QStringLiteral("BookSync"), QStringLiteral("text fingerprints backfilled: ") + QString::number(count));
        } catch (...) {
            logLine(QStringLiteral("BookSync"), QStringLiteral("fingerprint backfill failed: ") + describeException(std::current_exception()));
        }
    }(alive));
    // The book cloud's runs: upload then download 45 s after start, upload on every return (unless a full-screen
    // ad is up or just closed), both when an account signs in.
    m_background.push_back([](QPointer<AppMain> self) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(45), self.data());
        co_await wait;
        if (!self)
            co_return;
        auto uploading = LifecycleBookCloud::instance().kickUpload(true);
        co_await uploading;
        if (!self)
            co_return;
        auto downloading = LifecycleBookCloud::instance().kickDownload(true);
        co_await downloading;
    }(alive));
    LifecycleConductor::instance().onResume([] {
        if (!FullscreenAdGate::instance().isActiveOrRecentlyDismissed()) {
            auto uploading = LifecycleBookCloud::instance().kickUpload(true);
            Q_UNUSED(uploading);
        }
    });
    // Signing in starts an upload and then a download pass: the book cloud follows the account itself.
}
