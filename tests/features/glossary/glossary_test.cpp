/*
 * Tests the glossary from its plain functions up to the rules an open reader applies to its text.
 * The first tests call matching, merging, sorting and fixing functions directly on hand-built
 * terms. The store tests use GlossaryFixture, which sets up a database in a temporary directory
 * with a fake clock and a fake remote switch, and compare what the repository does with the rows
 * it leaves. The wiring tests install the glossary and run the event loop until its lists have
 * loaded, because rules change some time after the call that caused it.
 */
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_glossary_terms_table.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/glossary/data/glossary_repository.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/glossary/wiring/glossary_wiring.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/glossary/domain/glossary_terms.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/fake_remote_config.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Fields not passed here keep their defaults; among them the origin is ai, which the term sheet
// test relies on.
GlossaryTerm term(const QString &source, const QString &target, GlossaryKind kind = GlossaryKind::character,
                  QStringList previous = {})
{
    GlossaryTerm t;
    t.source = source;
    t.target = target;
    t.kind = kind;
    t.previous = std::move(previous);
    return t;
}

// Members are destroyed in reverse order, so closer, declared last, goes before the scope and the
// data directory that the database was opened under.
struct GlossaryFixture {
    TempDataDir data;
    ScopedAppScope scope;
    // Not owned: the scope holds the clock, so this pointer is good only as long as the scope is.
    FakeClock *clock = nullptr;
    std::optional<DatabaseCloser> closer;
    explicit GlossaryFixture(bool remoteOn = true)
    {
        // The raw pointer is taken before the move, after which owned is null.
        auto owned = std::make_unique<FakeClock>();
        clock = owned.get();
        scope.scope().set<Clock>(std::move(owned));
        // The fake client has to be in place before the manager's init, which runs ahead of the
        // database so that the switch is already set when a test begins.
        FakeRemoteClient::install({{"ai_glossary_enabled", remoteOn}});
        runTask(RemoteConfigManager::instance().init());
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    // Looks up by source alone, whatever the novel or language, and returns ignored rows too. A
    // source stored for two novels would give whichever row came first, so such tests need their
    // own query.
    std::optional<GlossaryTermLocal> row(const QString &source)
    {
        const QList<GlossaryTermLocal> rows = runTask(db().run([source](SqlConnection &c) {
            return c.selectRows(NovelGlossaryTermsTable(), "SELECT * FROM novel_glossary_terms WHERE source = ?", {sqlText(source)});
        }));
        return rows.isEmpty() ? std::nullopt : std::optional<GlossaryTermLocal>(rows.first());
    }
};

} // namespace

TEST(GlossaryTerms, KindsBoundariesAndTheTermsOfAnExcerpt)
{
    // Case and surrounding spaces do not matter, and a word that names no known kind falls back to
    // other.
    EXPECT_EQ(glossaryKindFromName(" Sect "), GlossaryKind::org);
    EXPECT_EQ(glossaryKindFromName("Weapon"), GlossaryKind::item);
    EXPECT_EQ(glossaryKindFromName("monster"), GlossaryKind::other);

    // A name counts only where no letter runs on from it: "inda" fails on the L before it and
    // "Berlin" on the z after it, while a comma or an apostrophe ends a word. Chinese is written
    // without spaces, so there a name matches between other characters.
    EXPECT_TRUE(glossaryTextContains("Ruz, then", "Ruz"));
    EXPECT_TRUE(glossaryTextContains("Ruz's sword", "Ruz"));
    EXPECT_FALSE(glossaryTextContains("Linda and Berlin", "inda"));
    EXPECT_FALSE(glossaryTextContains("Berlinz", "Berlin"));
    EXPECT_TRUE(glossaryTextContains(QString::fromUtf16(u"他见到叶凡了"), QString::fromUtf16(u"叶凡")));
    EXPECT_TRUE(glossaryTextContains("Mr.Smith", "Mr.")); // ends in a full stop: only its left side is tested

    QList<GlossaryTerm> many;
    // One term more than the 80 that are sent. Hits fall from 100 to 20, and the last term,
    // Name80, is locked. It therefore stays despite having the fewest hits, and Name79, with 21,
    // is the one dropped.
    for (int i = 0; i < 81; ++i) {
        GlossaryTerm t = term(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), "x");
        t.hits = 100 - i;
        t.locked = i == 80; // the fewest hits, but locked
        many.append(t);
    }
    // Every name occurs in the text, so only the limit can leave one out.
    QString text;
    for (const GlossaryTerm &t : many)
        text += t.source + u' ';
    const QList<GlossaryTerm> sent = glossaryTermsIn(text, many);
    ASSERT_EQ(sent.size(), 80);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const GlossaryTerm &t) { return t.source == "Name79"; }));
    // "Fan" also lies inside "Ye Fan", and the longer name comes first; "Gone" is not in the text
    // and is left out.
    const QList<GlossaryTerm> ordered = glossaryTermsIn("Ye Fan met Fan", {term("Fan", "F"), term("Ye Fan", "Y"), term("Gone", "g")});
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].source, QStringLiteral("Ye Fan"));
    // Entries that are not strings, or are empty, are skipped, and text that is not JSON gives an
    // empty list instead of an error.
    EXPECT_EQ(decodeGlossaryPrevious(R"(["a",3,"","b"])"), (QStringList{"a", "b"}));
    EXPECT_TRUE(decodeGlossaryPrevious("nope").isEmpty());
}

TEST(GlossaryTerms, ProposalsAndEditsMerge)
{
    const GlossaryCandidate proposed = term("Lin", "Lyn");
    const std::optional<GlossaryTerm> fresh = mergeGlossaryCandidate(std::nullopt, proposed, 4);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->unseen);
    EXPECT_EQ(fresh->hits, 1);
    EXPECT_EQ(fresh->firstChapterIdx, 4);
    GlossaryTerm ignored = *fresh;
    ignored.ignored = true;
    // An empty result means there is nothing to store: proposals cannot bring an ignored term back
    // or change it.
    EXPECT_FALSE(mergeGlossaryCandidate(ignored, proposed, 5));
    // The same rendering, or the source echoed in another case, adds no previous target but counts a hit.
    const GlossaryTerm same = *mergeGlossaryCandidate(fresh, term("Lin", "Lyn"), 5);
    // Hits go from 1 in fresh to 2 in same and 3 here. "LIN" is only the source in capitals, so it
    // is not recorded as another rendering.
    const GlossaryTerm echoed = *mergeGlossaryCandidate(same, term("Lin", "LIN"), 5);
    EXPECT_TRUE(echoed.previous.isEmpty());
    EXPECT_EQ(echoed.hits, 3);
    // A different rendering is remembered in previous but does not replace the target; only an
    // edit does that.
    EXPECT_EQ(mergeGlossaryCandidate(echoed, term("Lin", "Linn"), 5)->previous, QStringList{"Linn"});
    EXPECT_EQ(mergeGlossaryCandidate(echoed, term("Lin", "Linn"), 5)->target, QStringLiteral("Lyn"));

    const GlossaryTerm toB = applyGlossaryEdit(term("Lin", "A"), term("Lin", "B"));
    EXPECT_EQ(toB.previous, QStringList{"A"});
    EXPECT_TRUE(toB.locked);
    // Going back to A takes A out of the former targets, since it is current again, and puts B
    // there. A target is thus never listed as its own predecessor.
    const GlossaryTerm backToA = applyGlossaryEdit(toB, term("Lin", "A"));
    EXPECT_EQ(backToA.previous, QStringList{"B"});
    EXPECT_EQ(applyGlossaryEdit(std::nullopt, term("New", "N")).origin, GlossaryOrigin::user);
}

TEST(GlossarySheetView, OrdersFiltersAndSearches)
{
    const auto with = [](GlossaryTerm t, std::optional<int> chapter, bool unseen = false, bool ignored = false) {
        t.firstChapterIdx = chapter;
        t.unseen = unseen;
        t.ignored = ignored;
        return t;
    };
    GlossaryTerm noted = with(term("Qiu", "autumn", GlossaryKind::place), 2);
    noted.note = "The Sect's HOME";
    // Eli is the only ignored term and Dov the only new one. Qiu is the only place, and contains
    // an "e" only in its note.
    const QList<GlossaryTerm> terms = {
        with(term("Ash", "zed"), std::nullopt), with(term("Bo", "bee"), 5),       with(term("Cal", "Cee"), 1),
        with(term("Dov", "Yon"), 9, true),      with(term("Eli", "ell"), 0, false, true), noted,
    };
    const auto sources = [](const QList<GlossaryTerm> &list) {
        QStringList out;
        for (const GlossaryTerm &t : list)
            out << t.source;
        return out;
    };
    // New terms first, then by first chapter (the chapterless last), then by target.
    const GlossarySheetView all = glossarySheetView(terms, "", std::nullopt);
    // Dov leads despite its chapter 9 because it is new; chapters 1, 2 and 5 follow, then Ash,
    // which has no chapter.
    EXPECT_EQ(sources(all.shown), (QStringList{"Dov", "Cal", "Qiu", "Bo", "Ash"}));
    EXPECT_EQ(sources(all.ignored), QStringList{"Eli"});
    EXPECT_EQ(all.kinds, (QList<GlossaryKind>{GlossaryKind::character, GlossaryKind::place}));

    // A search matches the note too, in any case; ignored terms are searched but not filtered by kind.
    EXPECT_EQ(sources(glossarySheetView(terms, "  sect's home ", std::nullopt).shown), QStringList{"Qiu"});
    // The search for "e" finds Qiu through its note. Eli, a character, is still listed under
    // ignored although places were chosen.
    const GlossarySheetView places = glossarySheetView(terms, "e", GlossaryKind::place);
    EXPECT_EQ(places.kind, GlossaryKind::place);
    EXPECT_EQ(sources(places.shown), QStringList{"Qiu"});
    EXPECT_EQ(sources(places.ignored), QStringList{"Eli"});
    // A chosen kind no active term has any more filters nothing.
    const GlossarySheetView gone = glossarySheetView(terms, "", GlossaryKind::skill);
    // The kind is cleared in the result as well, so the five active terms are all shown.
    EXPECT_FALSE(gone.kind);
    EXPECT_EQ(gone.shown.size(), 5);
}

TEST(GlossaryTermSheet, SavesTrimmedFieldsOnlyWhenBothNamesAreGiven)
{
    // A name made only of spaces counts as missing, and no term is returned.
    EXPECT_FALSE(glossaryEditedTerm(std::nullopt, "Lin", "   ", GlossaryKind::place, "", true));
    EXPECT_FALSE(glossaryEditedTerm(std::nullopt, " ", "Lyn", GlossaryKind::place, "", true));
    // Both names lose their outer spaces, and the note of 200 characters is cut to 120.
    const GlossaryTerm fresh = *glossaryEditedTerm(std::nullopt, " Lin ", " Lyn", GlossaryKind::place, QString(200, u'n'), false);
    EXPECT_EQ(fresh.source, QStringLiteral("Lin"));
    EXPECT_EQ(fresh.target, QStringLiteral("Lyn"));
    EXPECT_EQ(fresh.note.size(), 120);
    EXPECT_EQ(fresh.origin, GlossaryOrigin::user);
    EXPECT_FALSE(fresh.fixPrevious);
    // An edited term keeps what the sheet does not show.
    GlossaryTerm stored = term("Lin", "Ruz", GlossaryKind::character, {"Lun"});
    stored.hits = 7;
    stored.firstChapterIdx = 3;
    // The target goes from Ruz to Lyn, yet previous stays at Lun alone: recording the replaced
    // target is the work of applyGlossaryEdit, not of this function.
    const GlossaryTerm edited = *glossaryEditedTerm(stored, "Lin", "Lyn", GlossaryKind::other, "", true);
    EXPECT_EQ(edited.previous, QStringList{"Lun"});
    EXPECT_EQ(edited.hits, 7);
    EXPECT_EQ(edited.firstChapterIdx, 3);
    EXPECT_EQ(edited.origin, GlossaryOrigin::ai);
    EXPECT_TRUE(edited.fixPrevious); // kept as it was when the kind became other
}

TEST(GlossaryFixes, RewriteFormerRenderingsOnlyWhereTheyStandAlone)
{
    // Of the first term's former renderings only Ruz becomes a rule; "Li" and the single character
    // 林 do not, though the two-character 叶凡 does. The term of kind other gives none.
    const QList<GlossaryFix> fixes = glossaryFixRules({
        term("Lin", "Lyn", GlossaryKind::character, {"Ruz", "Li", QString::fromUtf16(u"林")}),
        term("X", "Y", GlossaryKind::character, {QString::fromUtf16(u"叶凡"), QString::fromUtf16(u"叶凡子")}),
        term("Other", "O", GlossaryKind::other, {"Gone"}),
        term("Ruzzle", "R", GlossaryKind::place, {"lin"}), // a previous target that is some term's source
    });
    QStringList froms;
    for (const GlossaryFix &f : fixes)
        froms << f.from();
    // Longest first, so the shorter rendering cannot cut into the longer one; equal lengths by code unit.
    EXPECT_EQ(froms, (QStringList{"Ruz", QString::fromUtf16(u"叶凡子"), QString::fromUtf16(u"叶凡")}));
    struct Case {
        const char16_t *text, *want;
    };
    // Quotes, brackets and line breaks leave a name standing alone, but a letter or digit next to
    // it does not, so "Ruz2" is kept. In the third text 叶凡子 becomes Y as a whole, where the
    // shorter rule applied first would have left Y子. Leading blank lines survive.
    const Case cases[] = {
        {u"Ruz's blade (Ruz)\nRuz", u"Lyn's blade (Lyn)\nLyn"},
        {u"Linda Ruz2 Berlin", u"Linda Ruz2 Berlin"},
        {u"他叶凡子说叶凡好", u"他Y说Y好"},
        {u"  \n\nRuz", u"  \n\nLyn"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(applyGlossaryFixes(QString::fromUtf16(c.text), fixes), QString::fromUtf16(c.want));
    EXPECT_EQ(applyGlossaryFixes("Ruz", {}), QStringLiteral("Ruz"));
}

TEST(GlossaryStore, AbsorbsRepliesWithinTheCapAndKeepsEditsLocked)
{
    GlossaryFixture f;
    GlossaryRepository repo(f.db());
    runTask(repo.absorb("src:n", "fr", {term("Lin", "Lyn"), term("Lin", "Other"), term("Mo", "Mo")}, {term("Lin", "Lyn")}, 2));
    EXPECT_EQ(f.row("Lin")->hits, 1); // proposed twice, the first kept; its use is not counted again
    EXPECT_EQ(f.row("Lin")->target, QStringLiteral("Lyn"));
    // Nothing is proposed here, so the reported use alone takes Lin from 1 hit to 2.
    runTask(repo.absorb("src:n", "fr", {}, {term("Lin", "Lyn"), term("Gone", "x")}, 3));
    EXPECT_EQ(f.row("Lin")->hits, 2);

    runTask(repo.setIgnored("src:n", "fr", "Mo", true));
    // Mo is both proposed and used, but as an ignored term it gains neither a hit nor a former
    // target.
    runTask(repo.absorb("src:n", "fr", {term("Mo", "Moo")}, {term("Mo", "Mo")}, 3));
    EXPECT_EQ(f.row("Mo")->hits, 1);
    EXPECT_TRUE(f.row("Mo")->ignored);
    EXPECT_EQ(runTask(repo.active("src:n", "fr")).size(), 1);

    // Renaming keeps the history and the hits under the new source.
    GlossaryTerm edited = term("Lín", "Lynne");
    // The last argument names the row being renamed. Lin's row is replaced by one for Lín that
    // keeps its 2 hits, and the old target Lyn moves into the history.
    runTask(repo.save("src:n", "fr", edited, QStringLiteral("Lin")));
    EXPECT_FALSE(f.row("Lin"));
    const std::optional<GlossaryTermLocal> renamed = f.row(QString::fromUtf8("Lín"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->hits, 2);
    EXPECT_EQ(decodeGlossaryPrevious(renamed->previousJson), QStringList{"Lyn"});
    EXPECT_TRUE(renamed->locked);

    const QDateTime before = f.row(QString::fromUtf8("Lín"))->updatedAt;
    // Time has to move on, or a rewritten row could carry the same stamp as before and the last
    // check of this block would prove nothing.
    f.clock->advance(10s);
    runTask(repo.absorb("src:n", "fr", {term("New", "N")}, {}, 4));
    EXPECT_TRUE(f.row("New")->unseen);
    runTask(repo.markAllSeen("src:n", "fr"));
    EXPECT_FALSE(f.row("New")->unseen);
    EXPECT_EQ(f.row(QString::fromUtf8("Lín"))->updatedAt, before);

    // A full glossary drops new names and still merges known ones.
    runTask(f.db().runInTransaction([](SqlConnection &c) {
        // Written directly in one transaction to reach the cap exactly; columns not named take the
        // table's defaults.
        for (int i = 0; i < GlossaryRepository::kModelTermCap; ++i)
            c.execute("INSERT INTO novel_glossary_terms (novel_key, lang, source, target, updated_at) VALUES ('src:big', 'fr', ?, 't', 0)",
                      {sqlText(QStringLiteral("T%1").arg(i))});
    }));
    // Fresh would need a new row and is dropped. T1 already has one, so its other rendering "u" is
    // added to the history while the target stays "t".
    runTask(repo.absorb("src:big", "fr", {term("Fresh", "F"), term("T1", "u")}, {}, 0));
    EXPECT_FALSE(f.row("Fresh"));
    const QList<GlossaryTermLocal> t1 = runTask(f.db().run([](SqlConnection &c) {
        return c.selectRows(NovelGlossaryTermsTable(), "SELECT * FROM novel_glossary_terms WHERE novel_key = 'src:big' AND source = 'T1'");
    }));
    EXPECT_EQ(decodeGlossaryPrevious(t1.first().previousJson), QStringList{"u"});

    // The translation pipeline's glossary: on without a settings row.
    GlossaryChunkSource source;
    // The excerpt contains New but not Lín, so one term comes back. Without a novel key no
    // glossary is opened.
    const std::shared_ptr<ChunkGlossary> chunk = runTask(source.open("src:n", "fr", 7));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(runTask(chunk->termsFor("New said it")).size(), 1);
    EXPECT_FALSE(runTask(source.open("", "fr", 7)));
    EXPECT_TRUE(runTask(source.enabledFor("src:n")));
}

TEST(GlossaryStore, TheRemoteSwitchTurnsTheGlossaryOff)
{
    GlossaryFixture f(false);
    GlossaryRepository repo(f.db());
    // The term is stored even with the switch off, so the empty lookup below comes from the switch
    // and not from an empty table.
    runTask(repo.absorb("src:n", "fr", {term("Lin", "Lyn")}, {}, 0));
    GlossaryChunkSource source;
    EXPECT_FALSE(runTask(source.open("src:n", "fr", 0)));
    EXPECT_TRUE(runTask(source.lookupTerms("src:n", "fr", "Lin")).isEmpty());
    EXPECT_FALSE(runTask(source.enabledFor("src:n")));
}

TEST(ReaderTextRulesWiring, OpenReadersGetGlossaryFixesThenTermRules)
{
    GlossaryFixture f;
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    const auto settle = [](const std::function<bool()> &done) { settleUntil(done); };
    runTask(prefs.whenLoaded());
    // Read only after the preferences have loaded, because the glossary must be stored under the
    // language the reader will look it up in.
    const QString lang = prefs.state().translateTargetLang;
    GlossaryRepository repo(f.db());
    // An earlier translation rendered Lin as Ruz; the reader settled on Lyn.
    runTask(repo.absorb("src:n", lang, {term("Lin", "Ruz")}, {}, 0));
    // Saving moves Ruz into the former targets, and that is what creates the fix from Ruz to Lyn.
    runTask(repo.save("src:n", lang, term("Lin", "Lyn"), std::nullopt));
    installGlossary();
    ReaderTextRulesSource &source = ReaderTextRulesSource::instance();
    // Asks for the rules afresh on every call, so each check sees the current set and not one kept
    // from earlier.
    const auto shown = [&source](const QString &text) { return source.rulesFor("src:n").applyTo(text); };
    EXPECT_EQ(shown("Ruz said"), QStringLiteral("Ruz said")); // nothing until the lists have loaded
    settle([&] { return shown("Ruz said") != QLatin1String("Ruz said"); });
    EXPECT_EQ(shown("Ruz said"), QStringLiteral("Lyn said"));

    std::shared_ptr<TermRules> rules = TermRulesFamily::instance().acquire("src:n");
    // The rule matches Lyn, which appears only once the glossary has rewritten Ruz. Getting "Lynne
    // said" therefore proves the order; the other way round the text would stop at "Lyn said".
    runTask(rules->addRule(TermRule{"Lyn", "Lynne", true, {}}));
    settle([&] { return shown("Ruz said") == QLatin1String("Lynne said"); });
    EXPECT_EQ(shown("Ruz said"), QStringLiteral("Lynne said"));

    // The novel's glossary switched off leaves only the term rules.
    auto settings = NovelAiSettingsFamily::instance().acquire("src:n");
    runTask(settings->setGlossary(false));
    settle([&] { return shown("Ruz said") == QLatin1String("Ruz said"); });
    // Ruz now stays as it is, while the term rule still turns Lyn into Lynne.
    EXPECT_EQ(shown("Ruz and Lyn"), QStringLiteral("Ruz and Lynne"));
}

// The reader redraws on textViewsChanged and asks for the novel's rules again from its handler. Making a
// novel's rules must not announce them to that handler while they are being made: it asked again, made
// another set, which announced again, down to a stack overflow (a merged rule pack, then the novel opened).
TEST(ReaderTextRulesWiring, AScreenAskingAgainOnEveryAnnouncementGetsTheRulesBeingMade)
{
    GlossaryFixture f;
    runTask(ReaderPrefsNotifier::instance().whenLoaded());
    // Kept for the whole test, so that the loaded rules stay alive and the change made at the end
    // goes to the same object.
    std::shared_ptr<TermRules> held = TermRulesFamily::instance().acquire("src:m");
    runTask(held->addRule(TermRule{"Lin", "Lyn", true, {}}));
    // Loaded with the rule in it, so the set below is made with it.
    for (int i = 0; i < 10000 && !(held->loaded() && held->rules().size() == 1); ++i) {
        // Loading needs the event loop to run. With 2 ms of sleep a round, the loop gives up after
        // some 20 seconds, and the assertion below then reports it.
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_EQ(held->rules().size(), 1);
    installGlossary();
    ReaderTextRulesSource &source = ReaderTextRulesSource::instance();

    // The receiver of the connection: when it is destroyed at the end of the test, the long-lived
    // hooks object no longer calls the lambda.
    QObject screen;
    int announced = 0;
    QString seen;
    QObject::connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::textViewsChanged, &screen, [&] {
        // Bounded, so the code this guards against fails here instead of overflowing the stack.
        if (++announced < 20)
            seen = source.rulesFor("src:m").applyTo("Lin said");
    });
    // This first request makes the set. The count of 0 after it shows that the making was not
    // announced to the handler.
    EXPECT_EQ(source.rulesFor("src:m").applyTo("Lin said"), QStringLiteral("Lyn said"));
    EXPECT_EQ(announced, 0);

    // A later change is announced once, and the screen asking again gets the new rules.
    runTask(held->addRule(TermRule{"said", "spoke", true, {}}));
    for (int i = 0; i < 10000 && announced == 0; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    // The loop stops at the first announcement, and the handler's own request must not have caused
    // a second. Both rules are then applied: Lin becomes Lyn and said becomes spoke.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(seen, QStringLiteral("Lyn spoke"));
}
