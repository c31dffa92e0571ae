#include "app/startup/catalogue_links.h"

#include "app/launch_prompts.h"
#include "app/startup/app_update_wiring.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "core/app_update/app_update_provider.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "features/auth/domain/account_state.h"
#include "features/books/domain/remote_shelf.h"
#include "features/books/presentation/screens/library_remote_shelf.h"
#include "features/discover/catalogs/gutenberg_catalog.h"
#include "features/discover/catalogs/librivox_catalog.h"
#include "features/discover/catalogs/views/audiobook_catalog_views.h"
#include "features/discover/catalogs/views/catalog_downloads.h"
#include "features/discover/catalogs/views/gutenberg_views.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/library/presentation/providers/now_reading_feed.h"
#include "features/library/presentation/providers/shelf_notifiers.h"

#include <optional>
#include <stdexcept>

void linkShelvesAndCatalogues()
{
    // Today's lamps are the account's: a change of account fetches them again.
    auto lampsUser = [] {
        LampsStore::instance().setUserId(LampsStore::userIdOf(AccountStateSource::instance().current()));
    };
    lampsUser();
    QObject::connect(&AccountStateSource::instance(), &AccountStateSource::changed, &LampsStore::instance(),
                     [lampsUser] { lampsUser(); });
    // The banner follows the effective update decision; the launch prompts get the update prompts.
    wireAppUpdate(AppUpdateProviders::instance(), LibraryBanners::instance(), LaunchPrompts::instance(),
                  DesktopUpdateCenter::instance());
    // A shared public-domain book link opens the free catalogue's book sheet.
    wireFreeCatalogs();
    // A remote card's free-catalogue book comes back through the same catalogue downloads.
    RemoteCatalogDownloads::instance().librivoxAccepts = [](const QString &url, const QString &title) {
        return AudiobookCatalogItem::fromPageUrl(url, LibrivoxCatalog::instance().origin(), title, std::nullopt).has_value();
    };
    RemoteCatalogDownloads::instance().download = [](RemoteBookSource source, RemoteBookLocal row) -> QCoro::Task<> {
        const std::optional<QString> author = row.author.isEmpty() ? std::nullopt : std::optional<QString>(row.author);
        if (source == RemoteBookSource::gutenberg) {
            const CatalogBook book{gutenbergEbookId(row.sourceUrl).value_or(QString()).toInt(), row.title, author};
            auto run = CatalogDownloads::instance().add(book);
            co_await std::move(run);
        } else if (source == RemoteBookSource::librivox) {
            const std::optional<AudiobookCatalogItem> item =
                AudiobookCatalogItem::fromPageUrl(row.sourceUrl, LibrivoxCatalog::instance().origin(), row.title, author);
            if (!item)
                throw std::runtime_error("not an audiobook catalogue page");
            auto run = AudiobookCatalogDownloads::instance().add(*item);
            co_await std::move(run);
        }
    };
    // The now-reading pill and the dock pill show the item read now, under its translated title where there is one.
    NowReadingFeed::instance();
}
