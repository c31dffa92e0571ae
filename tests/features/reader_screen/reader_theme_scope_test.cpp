#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_qml.h"
#include "features/books/data/comic/comic_repository.h"
#include "features/reader/comic/comic_reader_controller.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/screen/reader_theme_scope.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

// A data folder with the application's database and the reader's preferences loaded.
struct ThemeScopeWorld
{
    ThemeScopeWorld()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(prefs.whenLoaded());
    }
    TempDataDir data;
    ScopedAppScope scope;
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
};

}  // namespace

// While the reader is in front the window's colours are the page's, accent included, so a sheet or dialog opened
// over it matches it; after the reader the application's theme is back. A change of the reader's theme follows.
TEST(ReaderThemeScope, WhileReadingTheWindowTakesThePagesTheme)
{
    const ThemeScopeWorld world;
    ReaderPrefsNotifier &prefs = world.prefs;
    const auto pick = [&](const char *theme) {
        runTask(prefs.updatePrefs([theme](const ReaderPrefs &p) { return p.copyWith({.theme = QString::fromLatin1(theme)}); }));
    };
    pick("sepia");
    ReaderScreenHooks::instance().setReaderActive(false);
    ReaderThemeScope::instance().install();
    AppColorsQml colors;
    const QColor appBackground = colors.background();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();

    hooks.setReaderActive(true);
    const ReaderSheetColors &sepia = ReaderTheme::sheetColorsForPrefs(prefs.state());
    ASSERT_EQ(ActiveTheme::instance().lentTheme(), &readerAppTheme(sepia));
    EXPECT_EQ(colors.accent(), sepia.accent);
    EXPECT_FALSE(colors.dark());
    pick("amoled");
    EXPECT_EQ(ActiveTheme::instance().lentTheme(), &readerAppTheme(ReaderTheme::sheetColorsForPrefs(prefs.state())));
    EXPECT_TRUE(colors.dark());

    hooks.setReaderActive(false);
    EXPECT_EQ(ActiveTheme::instance().lentTheme(), nullptr);
    EXPECT_EQ(ActiveTheme::instance().theme().colors.background, appBackground);
}

// A page pushed over the reader (the voices page, the settings) is not opened over the page: it keeps the
// application's theme, and the reader's comes back once it is popped.
TEST(ReaderThemeScope, APagePushedOverTheReaderKeepsTheApplicationsTheme)
{
    const ThemeScopeWorld world;
    ReaderPrefsNotifier &prefs = world.prefs;
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setReaderActive(false);
    ReaderThemeScope::instance().install();
    AppRouter &router = AppRouter::instance();
    router.go(QStringLiteral("/novel/n1/reader/1"));
    ASSERT_EQ(router.path(), QStringLiteral("/novel/n1/reader/1"));
    hooks.setReaderActive(true);
    const AppTheme *lent = &readerAppTheme(ReaderTheme::sheetColorsForPrefs(prefs.state()));
    EXPECT_EQ(ActiveTheme::instance().lentTheme(), lent);

    router.push(QStringLiteral("/tts-voices"));
    EXPECT_EQ(ActiveTheme::instance().lentTheme(), nullptr) << "the pushed page is in the application's theme";
    router.pop();
    EXPECT_EQ(ActiveTheme::instance().lentTheme(), lent) << "back on the reader, its theme again";
    hooks.setReaderActive(false);
}

// A comic is read on a black page of its own: opening one leaves the window in the application's theme (it still
// counts as reading for the areas that wait while a reader is open), and a text reader lends its page again.
TEST(ReaderThemeScope, AComicKeepsTheApplicationsTheme)
{
    const ThemeScopeWorld world;
    ReaderPrefsNotifier &prefs = world.prefs;
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setReaderActive(false);
    ReaderThemeScope::instance().install();
    AppDatabase &db = DatabaseService::instance().db();
    ComicRepository repository(db);
    AppRouter &router = AppRouter::instance();
    router.go(QStringLiteral("/book/local-k"));
    ASSERT_EQ(router.path(), QStringLiteral("/book/local-k"));

    {
        ComicReaderController comic;
        comic.setRepository(&repository);
        comic.open({{QStringLiteral("bookKey"), QStringLiteral("local-k")}});
        ASSERT_TRUE(hooks.readerActive());
        EXPECT_EQ(ActiveTheme::instance().lentTheme(), nullptr) << "the comic reader lent the text reader's page";
        comic.setAppState(QStringLiteral("paused"));
        comic.setAppState(QStringLiteral("resumed"));
        EXPECT_EQ(ActiveTheme::instance().lentTheme(), nullptr) << "back in front, still the application's theme";
        comic.close();
    }
    EXPECT_FALSE(hooks.readerActive());
    EXPECT_FALSE(hooks.comicShown());

    router.go(QStringLiteral("/novel/n1/reader/1"));
    hooks.setReaderActive(true);
    EXPECT_EQ(ActiveTheme::instance().lentTheme(), &readerAppTheme(ReaderTheme::sheetColorsForPrefs(prefs.state())));
    hooks.setReaderActive(false);
}
