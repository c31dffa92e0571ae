#include "app/startup/feature_links.h"

#include "app/startup/book_sync_links.h"
#include "app/startup/novel_page_links.h"
#include "app/startup/shelf_refresh.h"
#include "core/state/app_scope.h"
#include "features/ai/wiring/ai_wiring.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/book_search/presentation/book_search_qml.h"
#include "features/books/data/book_repository.h"
#include "features/books/domain/remote_shelf.h"
#include "features/books/presentation/screens/library_remote_shelf.h"
#include "features/books/sync/book_sync_wiring.h"
#include "features/dictionary/presentation/dictionary_qml.h"
#include "features/downloads/data/auto_download_manager.h"
#include "features/glossary/presentation/glossary_qml.h"
#include "features/glossary/wiring/glossary_wiring.h"
#include "features/library/presentation/screens/library_shelf_controller.h"
#include "features/library_updates/bookmark_transfer_sources.h"
#include "features/library_updates/live_update_checker.h"
#include "features/library_updates/new_chapter_service.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/prefs/rate_app.h"
#include "features/settings/prefs/reading_reminder.h"
#include "features/story/ask/presentation/story_ask_wiring.h"
#include "features/story/codex/presentation/story_codex_wiring.h"
#include "features/story/notes/presentation/story_notes_wiring.h"
#include "features/story/summary/story_summary_wiring.h"
#include "features/story/wiring/story_wiring.h"

void linkFeatures()
{
    // Automatic downloads go through the download engine from the first request on.
    LiveAutoDownloadManager::install();
    // The library's sweep for new chapters asks the service; the novel page counts its comments and lists the
    // work's other sources.
    LiveNewChapterService::install();
    NovelPageQuickLinks::install();
    // The pull on the novels shelf: a forced sweep, then the account's library refresh; the shelf reloads after.
    LibraryShelfController::setShelfRefresh(refreshShelfLibrary);
    // Novels read through client-side fetching are checked by loading their own pages.
    LiveNovelUpdateChecker::install();
    // The bookmarks sheet offers bookmarks of the work's other sources.
    BookmarkTransferSources::install();
    // A server book's next sections are fetched while the reader is on the one before.
    BookRepository::installReaderPrefetch();
    // A chapter read to its end becomes a read mark on the novel page.
    ChapterReadsController::installReaderMarks();
    // Each saved reading progress moves the daily reading reminder.
    DailyReadingReminder::install();
    // Finished chapters are counted per day and towards the rating prompt (which never shows on this build).
    RateAppCounter::install();
    // The AI keys, the chapter translations of open readers and the reader's translated view.
    installAiTranslation();
    // The settings a signed-in account exchanges whole, in this order: the speech filter rules, then the
    // novels' term rules (added by the glossary below).
    AccountLifecycle::instance().addSettingSync([]() -> QCoro::Task<> {
        auto syncing = ReaderPrefsNotifier::instance().syncTtsFilterRules();
        co_await syncing;
    });
    // Term rules in the reader, speech and the library search, and their sync.
    installGlossary();
    installTermRuleSheets();
    installGlossarySheets();
    // Chapter digests from translations, and the story views' AI readiness and recap speaking.
    installStory();
    installStoryNotes();
    installStoryAsk();
    installStoryCodex();
    installStorySummary();
    // The in-book search from the reader, the novel page and the library search.
    installBookSearch();
    // The settings hub's blocked readers over the device's blocklist.
    // The selection's word look-up.
    installDictionarySheet();
    // Imported books follow the account: the shelf, the reading places, moved highlights and covers.
    installBookSync(AppScope::instance());
    // The book sync and the book cloud call each other only through these.
    installBookCloudBridges();
    // Cloud-only books take their places on the library shelf too, with the Books tab's cards.
    AppScope::instance().set<LibraryRemoteBooks>(std::make_unique<BookCloudLibraryShelf>());
    // The books join the novels on the library's mixed shelf.
    AppScope::instance().set<LibraryShelfBooksFeed>(std::make_unique<BooksLibraryShelfFeed>());
}
