/*
 * Drives the reader's custom-font path from picked files to drawn text, plus the built-in font
 * catalogue. The fixture points storage, preferences and database at per-test state; most cases
 * then put a font on disk with store(), point the reader_prefs row at it as "lf:<id>" and run the
 * registry, importer or notifier to completion with runTask(). Persistent state lives in three
 * places that have to agree: the face files, the broken and loading preference keys, and the
 * font_family row. The last three tests need no fixture and check what Qt really draws for the
 * catalogue's families. Tests that need a real face skip themselves when the machine has none.
 */
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/reader_font_storage.h"
#include "features/reader/data/custom_font_import.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/reader/domain/reader_fonts.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/custom_fonts_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "font_fixtures.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QFontInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace font_fixtures;

namespace {

// A face the text engine really accepts, from the fonts the project installs.
QString realFaceFile()
{
    // The first path that exists wins, so one installed font is enough for the tests that load a
    // real face.
    for (const char *path : {"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    // Callers check for the empty result and skip, since no made-up bytes can stand in for a face
    // the engine has to draw.
    return QString();
}

// GoogleTest builds a new fixture for each test, so the temp folder and the scope are not shared
// between tests. Within one test they are shared, which is why the table-driven cases below reset
// state by hand.
class CustomFontsTest : public ::testing::Test
{
protected:
    // m_data and m_scope are already constructed when this body runs, so paths under the temp
    // folder can be used here. The storage root has to be set before a test stores or lists fonts.
    CustomFontsTest()
    {
        AppPaths::resetForTests();
        ReaderFontStorage::setRootForTests(m_data.filePath("reader_fonts"));
        QDir().mkpath(m_data.filePath("reader_fonts"));
        QDir().mkpath(m_data.filePath("picked"));
        runTask(DatabaseService::instance().init());
    }
    // The body runs before the members are destroyed, so storage stops pointing at the temp folder
    // while that folder still exists.
    ~CustomFontsTest() override { ReaderFontStorage::setRootForTests(QString()); }

    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    AppDatabase &db() { return DatabaseService::instance().db(); }

    // Puts the bytes under picked/, apart from the font storage, and returns the path. Reusing a
    // name replaces the earlier content, and the file is closed when the local QFile goes out of
    // scope.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_data.filePath("picked/" + name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // A stored font with the given faces copied from `sources` (a missing source: the face file is absent).
    CustomFont store(const QString &id, const QStringList &sources, bool variable = false)
    {
        // Family and display name start out equal, so the rename test can tell which of the two
        // changed.
        CustomFont font{id, "Fam", "Fam", QDateTime::currentDateTimeUtc(), {}, {}};
        QStringList present;
        for (int i = 0; i < sources.size(); ++i) {
            // The description is made up from the index and the arguments, not read from the
            // source file. Two sources give "0.ttf" at weight 400 and "1.ttf" at weight 500,
            // whatever the real faces weigh.
            font.faces.append({QStringLiteral("%1.ttf").arg(i), 400 + 100 * i, false, variable, 1});
            present << sources.at(i);
        }
        runTask(ReaderFontStorage::save(font, present));
        return font;
    }
    // Reads the database directly instead of going through a notifier, so a test sees what was
    // persisted and not what is held in memory. Without a row it returns an empty string; std::get
    // throws if the column holds something other than text.
    QString fontFamilyRow()
    {
        const QList<SqlRow> rows = runTask(db().select("SELECT font_family FROM reader_prefs WHERE id = 1"));
        return rows.isEmpty() ? QString() : std::get<QString>(rows.first().values().at(0));
    }
    void setFontFamilyRow(const QString &value)
    {
        // An UPDATE that matches no row succeeds and changes nothing, so the row has to exist
        // first. IGNORE keeps a row that is already there.
        runTask(db().execute("INSERT OR IGNORE INTO reader_prefs (id) VALUES (1)"));
        runTask(db().execute("UPDATE reader_prefs SET font_family = ? WHERE id = 1", {value}));
    }

    // Declared before m_scope and so destroyed after it: the folder outlives the scope that may
    // still use files in it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
};

} // namespace

TEST_F(CustomFontsTest, LoadsOnceSharedAndMarksFailuresBroken)
{
    const QString face = realFaceFile();
    if (face.isEmpty())
        GTEST_SKIP() << "no system font to load";
    LogCapture log;
    EXPECT_EQ(CustomFontRegistry::familyFor("abc"), "ondrel_lf_abc");

    // Seeded before the registry exists, as if an earlier launch had left it. The registry reads
    // it with the first load, which is why "old" is not broken at first and is broken further
    // down.
    prefs().setStringList("reader_custom_font_broken", {"old"});
    CustomFontRegistry registry;
    EXPECT_FALSE(registry.isBroken("old")); // the set has not been read yet

    // Two calls while the first runs share one load: one attempt, one revision.
    const CustomFont good = store("good", {face}, true);
    // Both tasks are created before either is waited for; that overlap is the point. Waiting for
    // the first one here would only test the already-loaded path.
    auto first = registry.ensureLoaded(good);
    auto second = registry.ensureLoaded(good);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(registry.revision(), 1);
    EXPECT_TRUE(registry.isLoaded("good"));
    EXPECT_TRUE(registry.hasWeightAxis("good"));
    EXPECT_TRUE(registry.isBroken("old"));
    // The loading key exists only to survive a crash. If it stayed after a finished load, the next
    // start would take the font for one that killed the launch.
    EXPECT_FALSE(prefs().containsKey("reader_custom_font_loading"));
    EXPECT_TRUE(runTask(registry.ensureLoaded(good)));
    EXPECT_EQ(registry.revision(), 1);

    // The engine knows the font under its own family; the private name is an alias of it.
    const QString engine = registry.engineFamilyOf("good");
    EXPECT_FALSE(engine.isEmpty());
    // QFontInfo reports the family the engine settled on, while QFont::family() would only give
    // back the requested name.
    EXPECT_EQ(QFontInfo(QFont(CustomFontRegistry::familyFor("good"))).family(), engine);
    ReaderFontLookup::install(&registry.lookup());
    EXPECT_EQ(ReaderTheme::baseStyleFor("lf:good").family, engine);
    // The lookup is reached through a global pointer and the registry is a local, so the pointer
    // has to be cleared before the test returns.
    ReaderFontLookup::install(nullptr);

    // A missing face file and a face the parser refuses both mark the font broken; the engine never sees them.
    const CustomFont missing = store("missing", {face});
    // Removed only after store() has saved the font, so the description stays valid and just the
    // file behind it is gone.
    QFile::remove(ReaderFontStorage::pathFor("missing", "0.ttf"));
    const CustomFont notAFont = store("text", {write("notes.ttf", "just some text, not a font")});
    for (const CustomFont &font : {missing, notAFont}) {
        EXPECT_FALSE(runTask(registry.ensureLoaded(font))) << font.id.toStdString();
        EXPECT_TRUE(registry.isBroken(font.id));
        EXPECT_FALSE(registry.isLoaded(font.id));
        // A clean failure also takes the loading key away: it is recorded in the broken list, not
        // left to look like a crash.
        EXPECT_FALSE(prefs().containsKey("reader_custom_font_loading"));
    }
    EXPECT_TRUE(log.contains("[CustomFontRegistry] missing failed to load: "));
    EXPECT_TRUE(log.contains("[CustomFontRegistry] text failed to load: FontFileException(FontFileProblem.notAFont)"));
    const QStringList stored = prefs().getStringList("reader_custom_font_broken").value_or(QStringList());
    // Compared as sets because the order of the list does not matter. "old" still being there
    // shows that new failures are added to the stored list and do not replace it.
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), (QSet<QString>{"old", "missing", "text"}));

    // A broken font is refused without an attempt; clearing its mark lets it be tried again.
    const int revision = registry.revision();
    EXPECT_FALSE(runTask(registry.ensureLoaded(missing)));
    EXPECT_EQ(registry.revision(), revision);
    runTask(registry.clearBroken("missing"));
    runTask(registry.clearBroken("never-broken"));
    // Two ids were cleared but the revision rose by one: clearing an id that was never marked
    // changes nothing, so listeners are not told to redraw for it.
    EXPECT_EQ(registry.revision(), revision + 1);
    EXPECT_FALSE(registry.isBroken("missing"));
}

TEST_F(CustomFontsTest, StartUpStepChecksTheActiveFont)
{
    const QString face = realFaceFile();
    if (face.isEmpty())
        GTEST_SKIP() << "no system font to load";
    // One start-up situation and its expected outcome. The rows are filled by position, so the
    // field order matters. With marker "f1" the active font itself is blamed, so it becomes
    // broken, is not loaded and the row falls back to "newsreader". With marker "f2" only f2 is
    // marked, and f1 still loads and keeps its row.
    struct Case {
        const char *name;
        std::optional<QString> loadingMarker; // left by a launch that died
        QStringList broken;
        bool faceDamaged;
        QString family;    // the row afterwards
        bool loaded;
        // A part of the expected log text; null means the case makes no claim about the log.
        const char *logged;
    } cases[] = {
        {"crashed while loading it", QString("f1"), {}, false, "newsreader", false,
         "[CustomFonts] active font f1 is broken \u2014 back to default"},
        {"marked broken before", std::nullopt, {"f1"}, false, "newsreader", false, "is broken"},
        {"fails to load now", std::nullopt, {}, true, "newsreader", false,
         "[CustomFontRegistry] f1 failed to load: FontFileException(FontFileProblem.notAFont)"},
        {"loads", std::nullopt, {}, false, "lf:f1", true, nullptr},
        {"another font crashed", QString("f2"), {}, false, "lf:f1", true, "previous launch died loading f2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // All cases run in one fixture, so the folder, both preference keys and the row are put
        // back for each one. A broken mark left by one case would otherwise decide the next.
        QDir(ReaderFontStorage::root()).removeRecursively();
        QDir().mkpath(ReaderFontStorage::root());
        prefs().remove("reader_custom_font_loading");
        prefs().setStringList("reader_custom_font_broken", c.broken);
        if (c.loadingMarker)
            prefs().setString("reader_custom_font_loading", *c.loadingMarker);
        store("f1", {face});
        // Damages the stored copy, not the system face the other cases still copy from. The
        // description stays intact, so the fault only shows when the face is parsed.
        if (c.faceDamaged) {
            QFile file(ReaderFontStorage::pathFor("f1", "0.ttf"));
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write("overwritten");
        }
        setFontFamilyRow("lf:f1");

        // A new registry plays the part of a new launch: it starts with nothing in memory and
        // knows only what the preferences, the disk and the database hold.
        CustomFontRegistry registry;
        runTask(registry.loadActiveCustomFont());
        EXPECT_EQ(fontFamilyRow(), c.family);
        EXPECT_EQ(registry.isLoaded("f1"), c.loaded);
        EXPECT_FALSE(prefs().containsKey("reader_custom_font_loading"));
        // The leftover marker has been turned into a broken mark for the font it named, whether or
        // not that font is the active one.
        if (c.loadingMarker) {
            EXPECT_TRUE(registry.isBroken(*c.loadingMarker));
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join('\n').toStdString();
        }
    }

    // A slow load keeps the setting: the step stops waiting, the load goes on and finishes later.
    {
        QDir(ReaderFontStorage::root()).removeRecursively();
        QDir().mkpath(ReaderFontStorage::root());
        prefs().remove("reader_custom_font_loading");
        prefs().setStringList("reader_custom_font_broken", {});
        store("f1", {face});
        setFontFamilyRow("lf:f1");
        CustomFontRegistry registry;
        // With a wait of zero the step returns before the load is done. Running out of time is not
        // a failure, so the row must not fall back to the default.
        runTask(registry.loadActiveCustomFont(std::chrono::milliseconds(0)));
        EXPECT_EQ(fontFamilyRow(), "lf:f1");
        // The registry is local to this block, so the load is waited for here, before the registry
        // is destroyed.
        settleUntil([&] { return registry.isLoaded("f1"); });
        EXPECT_TRUE(registry.isLoaded("f1"));
    }

    // After a backup restore the check runs again without being waited for: a restored row naming a font
    // the restore marked broken goes back to the default by itself.
    {
        QDir(ReaderFontStorage::root()).removeRecursively();
        QDir().mkpath(ReaderFontStorage::root());
        prefs().remove("reader_custom_font_loading");
        prefs().setStringList("reader_custom_font_broken", {"f1"});
        store("f1", {face});
        setFontFamilyRow("lf:f1");
        CustomFontRegistry registry;
        // The task is held but not passed to runTask(); the changed row is the only sign the test
        // waits for.
        auto checking = registry.afterBackupRestore();
        Q_UNUSED(checking);
        settleUntil([&] { return fontFamilyRow() == "newsreader"; });
        EXPECT_EQ(fontFamilyRow(), "newsreader");
    }

    // A font that is not installed, or a built-in family, is left as it is.
    for (const QString value : {"lf:gone", "lora"}) {
        // "lf:gone" has the custom-font prefix but no stored font behind it, and "lora" has no
        // prefix at all. Neither may be rewritten to "newsreader".
        setFontFamilyRow(value);
        CustomFontRegistry registry;
        runTask(registry.loadActiveCustomFont());
        EXPECT_EQ(fontFamilyRow(), value);
    }
}

TEST_F(CustomFontsTest, ImportGroupsFamiliesAndRefusesBadFiles)
{
    // Builds a small font in memory with a chosen family name and weight. The signature needs its
    // explicit length of 4: it starts with a zero byte, so a plain C string would come out empty.
    auto face = [](const QString &family, int weight, QByteArray signature = QByteArray("\x00\x01\x00\x00", 4)) {
        return sfnt(with(basicTables(family), "OS/2", os2Table(weight)), signature);
    };
    QFile big(m_data.filePath("picked/big.ttf"));
    big.open(QIODevice::WriteOnly);
    big.resize(kMaxFontFileBytes + 1); // sparse: refused by its size before a byte is read
    big.close();

    // The order matters: faces are numbered and failures reported in the order picked. Good and
    // bad files are interleaved to show that a refused file does not stop the ones after it.
    const QList<PickedFontFile> picked{
        {"Serif.ttf", write("a.ttf", face("Serif", 400))},
        {"big.ttf", big.fileName()},
        {"SERIF.ttf", write("b.ttf", face("SERIF", 700))},
        {"web.woff2", write("web.woff2", "wOF2 and then anything")},
        {"Serif-again.ttf", write("c.ttf", face("serif", 400))}, // same weight and italic: dropped quietly
        {"gone.ttf", m_data.filePath("picked/gone.ttf")},
        {"Mono.otf", write("mono.otf", face("Mono", 400, "OTTO"))},
    };
    LogCapture log;
    const CustomFontImportResult result = runTask(importFontFiles(picked, 0));
    // ASSERT, not EXPECT, because the lines below index into the list.
    ASSERT_EQ(result.added.size(), 2);
    const CustomFont serif = result.added.at(0);
    // "Serif", "SERIF" and "serif" form one family, as names are compared without regard to case;
    // the spelling seen first is the one kept.
    EXPECT_EQ(serif.family, "Serif");
    EXPECT_EQ(serif.displayName, "Serif");
    // Three valid Serif files give two faces: weights 400 and 700 are kept, and the second 400 is
    // dropped.
    ASSERT_EQ(serif.faces.size(), 2);
    EXPECT_EQ(serif.faces.at(0).file, "0.ttf");
    EXPECT_EQ(serif.faces.at(1).file, "1.ttf");
    EXPECT_EQ(serif.faces.at(1).weight, 700);
    EXPECT_EQ(serif.scripts, QList<FontScript>{FontScript::Latin});
    EXPECT_EQ(serif.id.size(), 36);
    // Face numbers start again at 0 in each font, and the extension follows the kind of file.
    EXPECT_EQ(result.added.at(1).faces.at(0).file, "0.otf");
    // The dropped duplicate is not listed as a failure. A file that no longer exists is reported
    // as notAFont, like one with unusable content.
    EXPECT_EQ(result.failures, (QList<CustomFontImportFailure>{{"big.ttf", FontFileProblem::tooLarge},
                                                                {"web.woff2", FontFileProblem::webFont},
                                                                {"gone.ttf", FontFileProblem::notAFont}}));
    EXPECT_TRUE(log.contains("[CustomFontImport] web.woff2: FontFileException(FontFileProblem.webFont)"));
    EXPECT_TRUE(QFile::exists(ReaderFontStorage::pathFor(serif.id, "1.ttf")));
    EXPECT_EQ(runTask(ReaderFontStorage::list()).size(), 2);

    // The limit of 30 counts stored fonts and the ones this import already added.
    const QList<PickedFontFile> two{{"A.ttf", write("x.ttf", face("A", 400))}, {"B.ttf", write("y.ttf", face("B", 400))}};
    // The caller supplies the count; storage is not consulted, as it holds just two fonts here. 29
    // plus the first new family makes 30, so the second is refused. That refusal carries no
    // FontFileProblem, because the file itself is fine.
    const CustomFontImportResult nearFull = runTask(importFontFiles(two, 29));
    EXPECT_EQ(nearFull.added.size(), 1);
    EXPECT_EQ(nearFull.failures, (QList<CustomFontImportFailure>{{"y.ttf", std::nullopt}}));
    const CustomFontImportResult full = runTask(importFontFiles(two, 30));
    EXPECT_TRUE(full.added.isEmpty());
    EXPECT_EQ(full.failures.size(), 2);
    EXPECT_EQ(customFontFaceFileName(0, FontFileKind::collection), "0.ttc");
}

TEST_F(CustomFontsTest, NotifierUsesDeletesAndRenames)
{
    const QString face = realFaceFile();
    if (face.isEmpty())
        GTEST_SKIP() << "no system font to load";
    setFontFamilyRow("lora");
    CustomFontRegistry registry;
    // Built after the row is set to "lora", then waited for, so the state starts from a known
    // built-in font and not from the default the later checks look for.
    ReaderPrefsNotifier settings(&db());
    runTask(settings.whenLoaded());
    // Takes pointers to the registry and the settings, so it is declared after both and destroyed
    // before them.
    CustomFontsNotifier fonts(&registry, &settings);

    const CustomFont a = store("a", {face});
    const CustomFont b = store("b", {face});
    EXPECT_EQ(runTask(fonts.fonts()).size(), 2);
    EXPECT_EQ(runTask(fonts.fonts()).size(), 2); // asking again neither re-reads nor empties the list
    // Files put back behind the notifier's back (a restore) are listed once the list is invalidated.
    store("c", {face});
    // Still two although "c" is on disk by now: the list is kept in memory until it is
    // invalidated.
    EXPECT_EQ(runTask(fonts.fonts()).size(), 2);
    int listed = 0;
    QObject::connect(&fonts, &CustomFontsNotifier::fontsChanged, [&listed] { ++listed; });
    fonts.invalidate();
    EXPECT_EQ(runTask(fonts.fonts()).size(), 3);
    EXPECT_GE(listed, 2); // emptied (loading), then the new list
    // Takes "c" off the disk again, so the steps below work with just "a" and "b" and the id is
    // free for the last check.
    QFile::remove(ReaderFontStorage::pathFor("c", "0.ttf"));
    QDir(ReaderFontStorage::dirFor("c")).removeRecursively();
    fonts.invalidate();
    EXPECT_EQ(runTask(fonts.fonts()).size(), 2);
    EXPECT_FALSE(fonts.activeCustomFont());

    // On success the change reaches both the settings state and the database row before the task
    // finishes, so both can be checked at once.
    EXPECT_TRUE(runTask(fonts.use(a)));
    EXPECT_EQ(settings.state().fontFamily, "lf:a");
    EXPECT_EQ(fontFamilyRow(), "lf:a");
    ASSERT_TRUE(fonts.activeCustomFont());
    EXPECT_EQ(fonts.activeFontId(), "a");

    // Renames: blanks change nothing, the new name is stored trimmed, the family and the reference stay.
    runTask(fonts.rename("a", "   "));
    EXPECT_EQ(fonts.current()->at(0).displayName, "Fam");
    runTask(fonts.rename("a", "  Body text "));
    EXPECT_EQ(fonts.current()->at(0).displayName, "Body text");
    EXPECT_EQ(fonts.current()->at(0).family, "Fam");
    // Reads from storage again, which shows that the new name was saved and not only changed in
    // the notifier's list.
    EXPECT_EQ(runTask(ReaderFontStorage::list()).at(0).displayName, "Body text");

    // Deleting another font leaves the reader font; deleting the active one sets it back first.
    runTask(fonts.remove("b"));
    EXPECT_EQ(settings.state().fontFamily, "lf:a");
    EXPECT_EQ(fonts.current()->size(), 1);
    runTask(fonts.remove("a"));
    EXPECT_EQ(settings.state().fontFamily, "newsreader");
    EXPECT_TRUE(fonts.current()->isEmpty());
    EXPECT_FALSE(QDir(ReaderFontStorage::dirFor("a")).exists());

    // A font that cannot be loaded is not made the reader font.
    const CustomFont broken = store("c", {write("n.ttf", "not a font")});
    EXPECT_FALSE(runTask(fonts.use(broken)));
    EXPECT_EQ(settings.state().fontFamily, "newsreader");
}

TEST(ReaderFonts, BuiltInChoicesAndChosenChip)
{
    // The order is part of what is checked, since entries are addressed by position: the default
    // comes first and the monospace choice last.
    const QList<ReaderFont> &fonts = readerFonts();
    ASSERT_EQ(fonts.size(), 18);
    EXPECT_EQ(fonts.first().key, "newsreader");
    EXPECT_EQ(fonts.at(4).family, "Playfair Display");
    EXPECT_EQ(fonts.at(16).previewWeight, 600);
    EXPECT_EQ(fonts.last().key, "jetbrains");
    for (const ReaderFont &font : fonts) {
        // Every chip's family draws the body too, at regular weight.
        EXPECT_EQ(ReaderTheme::baseStyleFor(font.key).family, font.family) << font.key.toStdString();
        EXPECT_TRUE(webFontOffered(font.family)) << font.key.toStdString();
    }

    // Collects every chip that claims the value. Comparing with a one-element list therefore
    // proves both that the right chip is chosen and that no second one is.
    auto chosen = [&](const QString &value) {
        QStringList keys;
        for (const ReaderFont &font : fonts) {
            if (readerFontChosen(font, value))
                keys << font.key;
        }
        return keys;
    };
    EXPECT_EQ(chosen("newsreader"), QStringList{"newsreader"});
    // "default", "serif" and "monospace" are not keys of their own but select a chip all the same.
    // The key match is exact: "lora" selects a chip, while the family name "Lora" does not.
    EXPECT_EQ(chosen("default"), QStringList{"newsreader"});
    EXPECT_EQ(chosen("serif"), QStringList{"lora"});
    EXPECT_EQ(chosen("monospace"), QStringList{"jetbrains"});
    for (const QString value : {"", "unknown", "gf:Nope", "lf:", "lf:not-loaded", "Lora"})
        EXPECT_TRUE(chosen(value).isEmpty()) << value.toStdString();
}

// A catalogue family the system lacks is drawn in an installed face of its kind.
TEST(ReaderFonts, MissingFamiliesResolveToInstalledStandIns)
{
    const QStringList fellBack = installReaderFontFallbacks();
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : webFontFamilies()) {
        const QString drawn = QFontInfo(QFont(family)).family();
        if (installed.contains(family)) {
            EXPECT_FALSE(fellBack.contains(family)) << family.toStdString();
            continue;
        }
        EXPECT_TRUE(fellBack.contains(family)) << family.toStdString();
        const QStringList standIns = webFontFallbacksFor(family);
        if (std::any_of(standIns.begin(), standIns.end(), [&](const QString &s) { return installed.contains(s); })) {
            EXPECT_TRUE(standIns.contains(drawn)) << family.toStdString() << " drawn in " << drawn.toStdString();
        }
    }
    EXPECT_EQ(webFontFallbacksFor("JetBrains Mono").first(), "JetBrains Mono");
}

// The faces the build copies from npm draw the built-in families as themselves, upright and italic, and
// carry the scripts of the interface languages that use them.
TEST(ReaderFonts, BundledFacesDrawTheBuiltInFamilies)
{
    const QString dir = bundledReaderFontsDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "the npm reader fonts are not installed (tools/setup.sh)";
    // Has to come before the next check: it already registers the bundled folder, so registering
    // it again by hand adds nothing and returns an empty list.
    installReaderFontFallbacks();
    EXPECT_TRUE(installBundledReaderFonts(dir).isEmpty()) << "a folder is registered once";
    for (const ReaderFont &font : readerFonts()) {
        EXPECT_EQ(QFontInfo(QFont(font.family)).family(), font.family) << font.family.toStdString();
        EXPECT_FALSE(installReaderFontFallbacks().contains(font.family)) << font.family.toStdString();
    }
    QFont italic("Lora");
    italic.setItalic(true);
    EXPECT_TRUE(QFontInfo(italic).italic());
    // QRawFont stands for a single physical face, so supportsCharacter() answers for Lora alone.
    // Ordinary text drawing would borrow missing glyphs from other fonts and hide a gap.
    const QRawFont lora = QRawFont::fromFont(QFont("Lora"));
    EXPECT_TRUE(lora.supportsCharacter(QChar(0x0416))) << "Cyrillic";
    EXPECT_TRUE(lora.supportsCharacter(QChar(0x1EA1))) << "Vietnamese";
    // The licence text has to be copied along with the faces, not just the font files.
    EXPECT_TRUE(QDir(dir).exists("lora-LICENSE.txt"));
}
