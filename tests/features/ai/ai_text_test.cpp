/*
 * Checks the AI text features without a real provider: language codes, prompts, reply parsing,
 * bilingual pairing, chunk translation, the artefact cache and the title translators. The parsing
 * and pairing tests call plain functions on fixed strings. The chunk and title tests hand a
 * scripted service to the code and then read back the prompts and configs it recorded. Tests that
 * touch the database or side files first build a fixture, which opens a database in a temporary
 * folder and points the chapter root below it. Coroutines are driven to their end by runTask where
 * success is expected, and by awaitTask where the test inspects the failure.
 */
#include "core/config/preference_store.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/title_translator.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/bilingual.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/chunk_plan.h"
#include "features/ai/domain/chunk_translate.h"
#include "features/ai/domain/target_language.h"
#include "features/library/domain/translated_titles.h"
#include "support/await_task.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A provider that answers every prompt through `reply` and records what it was asked.
class ScriptedAi : public AiService
{
public:
    // Must be set before the first request, because calling an empty std::function throws. An
    // exception thrown here leaves through generate's coroutine, which is how the tests play a
    // failing provider.
    std::function<QString(const QString &chunk, const QString &prompt)> reply;
    QStringList prompts;
    QList<AiConfig> configs;

    QCoro::Task<QString> generate(AiConfig config, QString prompt, double) override
    {
        // Recorded before the reply is computed, so a request that ends in an exception still
        // counts in the tests that check how many were sent.
        prompts << prompt;
        configs << config;
        // The 6 is the length of "TEXT:\n", so the first argument is what follows the last such
        // marker. A prompt without the marker gives -1 + 6 = 5 and a meaningless tail; replies to
        // titles and metadata prompts therefore ignore that argument or read the whole prompt.
        co_return reply(prompt.mid(prompt.lastIndexOf(QStringLiteral("TEXT:\n")) + 6), prompt);
    }
    QCoro::Task<QStringList> listModels(AiConfig) override { co_return QStringList(); }
};

// "p1 ... pn" paragraphs of a given length, joined as a chunk.
QString paragraphs(int count, int length, QChar fill = u'a')
{
    // The index counts towards the length: paragraphs(2, 150) is 150 + 2 + 150 = 302 characters.
    // From index 10 on, the number has two digits and the paragraph is one character longer than
    // asked.
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::number(i) + QString(length - 1, fill);
    return out.join(QStringLiteral("\n\n"));
}

QString translated(const QString &chunk)
{
    QStringList out;
    for (const QString &p : chunk.split(QStringLiteral("\n\n")))
        out << QStringLiteral("T:") + p.left(3);
    return out.join(QStringLiteral("\n\n"));
}

// The context keeps the address of `ai`, so the service has to outlive the task; the tests run
// each task to its end while `ai` is still in scope.
ChunkRequestContext contextFor(ScriptedAi &ai, const QString &lang = QStringLiteral("fr"))
{
    ChunkRequestContext c;
    c.service = &ai;
    c.lang = lang;
    c.jobSalt = QStringLiteral("salt");
    return c;
}

// A data folder with the database open and the chapter root below it.
struct CacheFixture {
    // Declared first, so the folder exists before the constructor body opens the database and is
    // removed after the other member has gone.
    TempDataDir data;
    ScopedAppScope scope;
    CacheFixture()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        ChapterStorage::setRootForTests(data.filePath(QStringLiteral("chapters")));
    }
    // Runs before the members are destroyed, so the chapter root is reset while the temporary
    // folder still exists and the next test does not inherit it.
    ~CacheFixture() { ChapterStorage::setRootForTests(QString()); }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    // Pastes the condition straight into the SQL, so it is meant for literals written in the
    // tests. COUNT(*) yields one row even when nothing matches, which is why first() needs no
    // check.
    int count(const QString &where)
    {
        const auto rows = runTask(db().select(QStringLiteral("SELECT COUNT(*) FROM ai_chapter_artifacts WHERE ") + where));
        return int(sqlValueText(rows.first().values().at(0)).toLongLong());
    }
};

} // namespace

TEST(TranslationLanguagesTest, LabelsFlagsKeysAndLocales)
{
    EXPECT_EQ(translationLanguages().size(), 133);
    EXPECT_EQ(translationSourceLanguages().first().code, "auto");
    // The source list is the 133 target languages plus the "auto" entry in front.
    EXPECT_EQ(translationSourceLanguages().size(), 134);
    struct Label {
        const char *key, *label, *flag;
    };
    // A key is a language code, optionally followed by "~" and an engine id. A code outside the
    // table comes back in upper case, as "polish" gives "POLISH", and the lookup is
    // case-sensitive, so "FR" is not French. An unknown engine id is shown as it stands.
    const Label labels[] = {
        {"zh-tw", "Chinese (Traditional)", "🇹🇼"}, {"FR", "FR", "🌐"}, {"fr~google", "French · Google Translate", "🌐"},
        {"fr~device", "French · On-device", "🌐"}, {"de~other", "German · other", "🌐"}, {"eo", "Esperanto", "🌐"},
        {"hmn", "Hmong", "🌐"},                   {"auto", "Auto-detect", "🌐"},   {"polish", "POLISH", "🌐"},
        {"mni-mtei", "Meiteilon (Manipuri)", "🇮🇳"},
    };
    for (const Label &c : labels) {
        EXPECT_EQ(translationLabelForCode(QString::fromUtf8(c.key)), QString::fromUtf8(c.label)) << c.key;
        EXPECT_EQ(translationFlagForCode(QString::fromUtf8(c.key)), QString::fromUtf8(c.flag)) << c.key;
    }
    // The key is cut at the first separator: "fr~google~x" has the base "fr" and the engine id
    // "google~x", with the second separator left inside the id. A key without a separator has no
    // engine id at all, which differs from an empty one.
    EXPECT_EQ(baseLangOf("fr~google~x"), "fr");
    EXPECT_EQ(basicEngineIdOf("fr~google~x"), QString("google~x"));
    EXPECT_EQ(basicEngineIdOf("fr"), std::nullopt);
    EXPECT_EQ(basicBodyLang("google", "de"), "de~google");
    EXPECT_TRUE(isBasicBodyLang("de~device"));
    EXPECT_FALSE(isBasicBodyLang("polish"));

    // Region decides between the two Chinese codes, and a bare "zh" counts as simplified. Several
    // locales map to codes that differ from their own: Hebrew to "iw", Javanese to "jw", Filipino
    // to "tl", both Norwegian forms to "no". A language without an entry, such as "se_NO", falls
    // back to English.
    const std::pair<const char *, const char *> locales[] = {
        {"zh_HK", "zh-tw"}, {"zh_TW", "zh-tw"}, {"zh_CN", "zh-cn"}, {"zh", "zh-cn"}, {"he_IL", "iw"}, {"iw", "iw"},
        {"nb_NO", "no"},    {"nn_NO", "no"},    {"fil_PH", "tl"},   {"jv", "jw"},    {"in", "id"},    {"se_NO", "en"},
        {"fr_CA", "fr"},    {"C", "en"},        {"vi_VN", "vi"},
    };
    for (const auto &[locale, code] : locales)
        EXPECT_EQ(googleTranslateCodeForLocale(QLocale(QString::fromLatin1(locale))), QString::fromLatin1(code)) << locale;
}

// The stored target is replaced only when it is "vi", the wanted language is another one and no
// Vietnamese artefact exists. Each remaining case breaks one of these conditions and expects the
// row untouched.
TEST(TargetLanguageRepairTest, ReplacesOnlyAnUnchosenSeededVietnamese)
{
    struct Case {
        const char *name;
        const char *stored;     // reader_prefs.translate_target_lang, nullptr: no row
        const char *platform;
        // The locale picked in the app, if there is one; it takes precedence over the platform's,
        // so "ja" beats "de_DE".
        std::optional<const char *> chosen;
        bool vietnameseArtifact;
        // What the repair returns: the new code, or nullopt when it left the row alone.
        std::optional<const char *> repaired;
        const char *after;
    };
    const Case cases[] = {
        {"seeded", "vi", "de_DE", std::nullopt, false, "de", "de"},
        {"chosen locale wins", "vi", "de_DE", "ja", false, "ja", "ja"},
        {"other target left alone", "fr", "de_DE", std::nullopt, false, std::nullopt, "fr"},
        {"device in Vietnamese", "vi", "vi_VN", std::nullopt, false, std::nullopt, "vi"},
        {"chose Vietnamese", "vi", "de_DE", "vi", false, std::nullopt, "vi"},
        {"used Vietnamese", "vi", "de_DE", std::nullopt, true, std::nullopt, "vi"},
        {"no row", nullptr, "de_DE", std::nullopt, false, std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database and preference file for each case; with a shared one, the done flag of
        // the first case would turn the later ones into no-ops.
        CacheFixture f;
        PreferenceStore prefs(f.data.filePath(QStringLiteral("p.ini")));
        runTask(f.db().run([&c](SqlConnection &conn) {
            // Clears any row the opened database already holds, so that the "no row" case is real
            // and the insert with id 1 cannot collide.
            conn.execute(QStringLiteral("DELETE FROM reader_prefs"));
            if (c.stored)
                conn.execute(QStringLiteral("INSERT INTO reader_prefs (id, translate_target_lang) VALUES (1, ?)"),
                             {sqlText(QString::fromLatin1(c.stored))});
            if (c.vietnameseArtifact)
                conn.execute(QStringLiteral("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, "
                                            "created_at) VALUES ('n', 0, 'summary', 'vi', 0)"));
        }));
        TargetLanguageRepair repair(&f.db(), &prefs);
        const std::optional<QLocale> chosen =
            c.chosen ? std::optional<QLocale>(QLocale(QString::fromLatin1(*c.chosen))) : std::nullopt;
        const auto result = runTask(repair.repairSeededTargetLang(chosen, QLocale(QString::fromLatin1(c.platform))));
        EXPECT_EQ(result, c.repaired ? std::optional<QString>(QString::fromLatin1(*c.repaired)) : std::nullopt);
        // The flag is set even when nothing was repaired, so the decision is taken once and not
        // again at a later start.
        EXPECT_EQ(prefs.getBool(TargetLanguageRepair::kDoneKey), true);
        if (c.after) {
            const auto rows = runTask(f.db().select(QStringLiteral("SELECT translate_target_lang FROM reader_prefs")));
            EXPECT_EQ(sqlValueText(rows.first().values().at(0)), QString::fromLatin1(c.after));
        }
        // The second start does nothing, whatever the row says.
        runTask(f.db().run([](SqlConnection &conn) {
            // Puts the "seeded" case back into the state that was repaired a moment ago. Only the
            // done flag can make the second call return nullopt there. In the "no row" case the
            // update matches nothing.
            conn.execute(QStringLiteral("UPDATE reader_prefs SET translate_target_lang = 'vi'"));
        }));
        EXPECT_EQ(runTask(repair.repairSeededTargetLang(chosen, QLocale(QString::fromLatin1(c.platform)))), std::nullopt);
    }
}

// In translationPrompt the first flag asks for a digest, the second for the term list, and the one
// after the glossary marks a retry that insists on a proper reply.
TEST(AiPromptsTest, TranslationPolishAndSummaryPrompts)
{
    EXPECT_EQ(readerInstructionsSection(QStringLiteral("  \n ")), QString());
    // Instructions are cut to 800 characters: the block holds a run of 800 x's but none of 801,
    // although 1000 were given.
    const QString block = readerInstructionsSection(QString(1000, u'x'));
    EXPECT_TRUE(block.contains(QStringLiteral("<<<\n") + QString(800, u'x') + QStringLiteral("\n>>>\n\n")));
    EXPECT_FALSE(block.contains(QString(801, u'x')));

    // A glossary without matching terms: the term list is asked for, but no GLOSSARY rule or block.
    const QString listOnly = translationPrompt("Hello.", false, true, {}, false, QString(), "fr");
    EXPECT_TRUE(listOnly.startsWith("You are a professional literary translator. Translate the following web-novel "
                                    "chapter excerpt into French.\n\nRules:\n"));
    EXPECT_TRUE(listOnly.contains("- Output ONLY the translated text, then the term list described below. No notes"));
    EXPECT_TRUE(listOnly.contains("\n\nAfter the translation, output a line containing only <<<TERMS>>>"));
    EXPECT_FALSE(listOnly.contains("GLOSSARY term appears"));
    EXPECT_FALSE(listOnly.contains("GLOSSARY (chosen"));
    // The excerpt has to come last, since the scripted provider, like these checks, takes whatever
    // follows the TEXT marker as the chunk.
    EXPECT_TRUE(listOnly.endsWith("\n\nTEXT:\nHello."));

    const QString withTerms =
        translationPrompt("Lin Feng.", false, true, {{"Lin  Feng", "Lin Feng", GlossaryKind::character}}, false,
                          "Keep honorifics", "de");
    // The glossary source was given with two blanks, "Lin  Feng", and still matches the excerpt
    // and is listed with one, so blanks are collapsed before the comparison.
    EXPECT_TRUE(withTerms.contains("translate it exactly as listed"));
    EXPECT_TRUE(withTerms.contains("READER'S INSTRUCTIONS for this novel"));
    EXPECT_TRUE(withTerms.endsWith("Keep honorifics\n>>>\n\nGLOSSARY (chosen by the reader — use these translations "
                                   "exactly):\nLin Feng → Lin Feng (character)\n\nTEXT:\nLin Feng."));

    // A retry with a digest: the insisting sentence names the target language, and the output rule
    // now mentions the note, not the term list.
    const QString insisting = translationPrompt("x", true, false, {}, true, QString(), "ja");
    EXPECT_TRUE(insisting.contains("The text below is NOT in Japanese: translate every sentence of it into Japanese."));
    EXPECT_TRUE(insisting.contains("- Output ONLY the translated text, then the note described below."));
    EXPECT_TRUE(insisting.contains("<<<DIGEST>>>"));

    // "polish" goes in the place of a language code and selects the editor's prompt. The same
    // retry flag then complains about length, because a polished text stays in its language and
    // cannot be called untranslated.
    const QString polish = translationPrompt("x", true, false, {}, true, QString(), "polish");
    EXPECT_TRUE(polish.startsWith("You are an editor fixing a machine-translated web-novel excerpt."));
    EXPECT_TRUE(polish.contains("Your previous reply left text out or added to it."));
    EXPECT_FALSE(polish.contains("<<<DIGEST>>>")); // polishing never asks for a digest
    EXPECT_TRUE(polish.endsWith("- Output ONLY the rewritten text. No notes, no preamble, no headers, no "
                                "explanations.\n\nTEXT:\nx"));

    // An empty title leaves out the whole "Chapter title" line; the next check shows where it goes
    // otherwise.
    EXPECT_TRUE(summaryPrompt("body", QString(), "English").endsWith("bullet points.\n\n TEXT:\nbody"));
    EXPECT_TRUE(summaryPrompt("body", "One", "English").endsWith("\n\nChapter title: One\n\n TEXT:\nbody"));
    // Line breaks inside a title become blanks and the ends are trimmed, so "A\nB " fills exactly
    // one numbered line. The replies are matched by these numbers, so a title spread over two
    // lines would break the pairing.
    EXPECT_TRUE(chapterTitlesPrompt({"A\nB ", "C"}, {}, "fr").endsWith("TITLES:\n1. A B\n2. C"));
}

// The list of new names after a translation: the marker in its written forms, list bullets, quotes and bold
// marks around the names, placeholders and names the excerpt does not hold; without a marker a trailing run of
// bare list lines.
TEST(AiPromptsTest, TheTermsAppendixIsSplitFromTheReply)
{
    // Names are kept only if this text holds them in the same spelling and case, which is why
    // "ruz" is dropped while "Ruz" stays.
    const QString excerpt = QStringLiteral("Ruz met Lady Vey at the Azure Gate with the Moonblade and the Iron Clan.");
    struct Case {
        const char *name;
        QString reply;
        // Allows a reply without a marker to lose its trailing list lines. The two cases without
        // any marker set it; the case with the spoiled marker does not, and its reply comes back
        // whole.
        bool lenient;
        QString text;
        QList<GlossaryCandidate> found;
    } cases[] = {
        {"bold marker, bullets, quotes",
         QStringLiteral("Text.\n\n**<<<TERMS>>>**\n- Ruz | Ruz | person\n2) \u201CLady Vey\u201D \uFF5C Dame Vey \uFF5C character\n"
                        "* **Azure Gate** | Porte d'azur | location"),
         true, QStringLiteral("Text."),
         {{"Ruz", "Ruz", GlossaryKind::character}, {"Lady Vey", "Dame Vey", GlossaryKind::character},
          {"Azure Gate", "Porte d'azur", GlossaryKind::place}}},
        {"heading marker with two brackets, kinds by the full table",
         QStringLiteral("Text.\n## << terms >>\nMoonblade | Lame-lune | weapon\nIron Clan | Clan de fer | clan\n"
                        "Ruz | Ruz"),
         false, QStringLiteral("Text."),
         {{"Moonblade", "Lame-lune", GlossaryKind::item}, {"Iron Clan", "Clan de fer", GlossaryKind::org},
          {"Ruz", "Ruz", GlossaryKind::other}}},
        {"placeholders, the template, altered names and a line without a bar",
         QStringLiteral("Text.\n<<<TERMS>>>\nsource | translation you used | kind\nnone | none\nruz | Ruz | person\n"
                        "Ruz\n- | -\nLady Vey | N/A | character"),
         false, QStringLiteral("Text."), {}},
        {"a marker with a trailing hyphen is no marker",
         QStringLiteral("Text.\n<<<TERMS>>> -\nRuz | Ruz | person"), false,
         QStringLiteral("Text.\n<<<TERMS>>> -\nRuz | Ruz | person"), {}},
        {"no marker: a trailing run of bare lines",
         QStringLiteral("Text.\nRuz | Ruz | person\nLady Vey | Dame Vey | character\n\n"), true, QStringLiteral("Text."),
         {{"Ruz", "Ruz", GlossaryKind::character}, {"Lady Vey", "Dame Vey", GlossaryKind::character}}},
        {"no marker: a reply of bare lines only is the translation",
         QStringLiteral("Ruz | Ruz | person\n"), true, QStringLiteral("Ruz | Ruz | person"), {}},
    };
    for (const Case &c : cases) {
        // The kind is read loosely: "person" becomes character, "weapon" item, "clan" org and
        // "location" place, while a line without a third column gets other.
        const TermsSplit split = splitTermsAppendix(c.reply, c.lenient, excerpt);
        EXPECT_EQ(split.text, c.text) << c.name;
        EXPECT_EQ(split.found, c.found) << c.name;
    }
    // At most fifteen names.
    QString many = QStringLiteral("Text.\n<<<TERMS>>>");
    // Holds all twenty names N00 to N19, so none is dropped for being absent from the excerpt and
    // the limit alone explains the count.
    QString names;
    for (int i = 0; i < 20; ++i) {
        names += QStringLiteral("N%1 ").arg(i, 2, 10, QLatin1Char('0'));
        many += QStringLiteral("\nN%1 | M | place").arg(i, 2, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(splitTermsAppendix(many, true, names).found.size(), 15);
}

TEST(AiPromptsTest, TitleAndMetadataReplies)
{
    // The second argument is the number of titles sent. Numbers 0, 5 and 12345 fall outside 1 to 4
    // and are dropped, and the first line for a number wins, so 2 stays "Deux" and not "Second
    // two".
    const QHash<int, QString> titles = parseTranslatedTitles(
        "3) Trois\n  2 - Deux\n2. Second two\n1:Un\n0. zero\n4. four\n12345. big\nno number\n5.x", 4);
    EXPECT_EQ(titles, (QHash<int, QString>{{1, "Un"}, {2, "Deux"}, {3, "Trois"}, {4, "four"}}));
    // Bracket, hyphen, colon and dot all separate the number from the title, with or without a
    // blank after them. "5.x" above was therefore refused for its number, not for its form.
    for (const char *line : {"3) t", " 3 - t", "3:t", "3.t", "  3.t"})
        EXPECT_EQ(parseTranslatedTitles(QString::fromLatin1(line), 3).value(3), "t") << line;

    // Headings are recognised in bold, with hash marks or bare, in any of the cases used here, and
    // text before the first one is ignored. A synopsis keeps its line breaks, while the lines of a
    // title are joined with a blank, as "A\n  B" gives "A B".
    const NovelMetadataReply meta = parseNovelMetadata("intro\n**Title:**\nThe Sword\n\n\n\n\nSynopsis\nLine one\nLine two\n");
    EXPECT_EQ(meta.title, QString("The Sword"));
    EXPECT_EQ(meta.synopsis, QString("Line one\nLine two"));
    // Without a heading both fields stay unset, so a caller can tell a useless reply from an empty
    // title.
    const NovelMetadataReply none = parseNovelMetadata("just text");
    EXPECT_FALSE(none.title || none.synopsis);
    EXPECT_EQ(parseNovelMetadata("## TITLE\nA\n  B\n").title, QString("A B"));
    EXPECT_TRUE(novelMetadataPrompt({}, " Syn \n", "fr", "A\nB").endsWith("=== TITLE ===\nA B\n=== SYNOPSIS ===\nSyn"));
}

TEST(ReplyGuardsTest, UntranslatedAndPolishLength)
{
    // Identical to its source but only 150 letters long: too short to be judged, since a short
    // passage may be names or sounds that stay the same.
    const QString short150 = QString(150, u'a');
    EXPECT_FALSE(looksUntranslated(short150, short150));
    const QString letters250 = QStringLiteral("Chapter one begins.\n\n") + QString(240, u'b');
    EXPECT_TRUE(looksUntranslated(letters250, letters250));
    // A reply without any letters is not reported as untranslated, even though nothing in it was
    // translated.
    EXPECT_FALSE(looksUntranslated(letters250, QStringLiteral("!!! ...")));
    // A translation that only shares the proper nouns.
    const QString source = QString("Lin Feng walked into the hall and greeted the elders of the sect. ").repeated(4);
    const QString reply = QString("Lin Feng entra dans la salle et salua les anciens de la secte. ").repeated(4);
    EXPECT_FALSE(looksUntranslated(source, reply));
    // 80 % of the reply in paragraphs copied from the source.
    const QString p1 = QString(240, u'c'), p2 = QString(60, u'd');
    // Here 240 of the 300 reply characters are a paragraph taken over unchanged; the last
    // paragraph differs, so a plain comparison of the two texts would miss it.
    EXPECT_TRUE(looksUntranslated(p1 + "\n\n" + p2, p1 + "\n\n" + QString(60, u'e')));

    // For 1000 characters the accepted range is 600 to 1600, both ends included, that is 0.6 to
    // 1.6 times the source.
    const QString src = QString(1000, u'x');
    EXPECT_FALSE(polishLengthOk(src, QString(590, u'y')));
    EXPECT_TRUE(polishLengthOk(src, QString(600, u'y')));
    EXPECT_TRUE(polishLengthOk(src, QString(1600, u'y')));
    EXPECT_FALSE(polishLengthOk(src, QString(1610, u'y')));
    // Below 200 source characters the ratio is not checked, so even an empty reply passes here.
    EXPECT_TRUE(polishLengthOk(QString(199, u'x'), QString()));
}

TEST(BilingualTest, PairingInterleavingAndTheParagraphMap)
{
    const auto lines = [](int n, const char *prefix) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QString::fromLatin1(prefix) + QString::number(i);
        return out.join(u'\n');
    };
    // Pairing is refused once there are more than twice as many translated paragraphs as source
    // ones: 7 against 3 fails, 6 against 3 passes.
    EXPECT_FALSE(canPairBilingual(lines(3, "s"), lines(7, "t")));
    EXPECT_TRUE(canPairBilingual(lines(3, "s"), lines(6, "t")));
    EXPECT_FALSE(canPairBilingual(QString(), lines(1, "t")));
    const QString image = QChar(0xFFFC) + QStringLiteral("book/images/1.png");
    // Two against three would be within the factor of two, so the refusal shows that image lines
    // do not count as source paragraphs.
    EXPECT_FALSE(canPairBilingual(image + "\n" + image, lines(3, "t")));

    const QChar mark = kTranslationLineMark;
    // An image line appears once and without the mark, and the translation's own line for it,
    // "img", is dropped. The other pairs are printed with the marked translation above its source.
    EXPECT_EQ(interleaveBilingual("a\n" + image + "\nc", "A\nimg\nC", true),
              QString(mark + QStringLiteral("A\na\n") + image + QStringLiteral("\n") + mark + QStringLiteral("C\nc")));
    // One long source paragraph translated as two short ones.
    const QString longSource = QString(400, u'l');
    const auto aligned = interleaveBilingual(QString(100, u's') + "\n" + longSource,
                                             QString(100, u'S') + "\n" + QString(200, u'L') + "\n" + QString(200, u'M'),
                                             false);
    // Ends the test if pairing was refused, as the next line reads through the optional.
    ASSERT_TRUE(aligned);
    EXPECT_EQ(aligned->split(u'\n'), (QStringList{QString(100, u's'), mark + QString(100, u'S'), longSource,
                                                  mark + QString(200, u'L'), mark + QString(200, u'M')}));
    // Works on paragraph lengths alone. Each group holds two half-open ranges, source first: {1,
    // 2, 1, 3} pairs source paragraph 1 (400 characters) with translations 1 and 2 (200 + 200).
    EXPECT_EQ(alignParagraphs({100, 400}, {100, 200, 200}), (QList<AlignmentGroup>{{0, 1, 0, 1}, {1, 2, 1, 3}}));
    // Translation first: translation, joined source, further translations.
    const auto first = interleaveBilingual(QString(100, u's') + "\n" + longSource,
                                           QString(100, u'S') + "\n" + QString(200, u'L') + "\n" + QString(200, u'M'),
                                           true);
    // Skips the two lines of the first pair. In the second group just one translation goes above
    // the source and the rest follow it.
    EXPECT_EQ(first->split(u'\n').mid(2), (QStringList{mark + QString(200, u'L'), longSource, mark + QString(200, u'M')}));
    // Two source paragraphs in one group: CJK joined without a blank, Latin with one.
    const QList<AlignmentGroup> joined = alignParagraphs({50, 50}, {100});
    EXPECT_EQ(joined, (QList<AlignmentGroup>{{0, 2, 0, 1}}));
    EXPECT_EQ(interleaveBilingual(QString::fromUtf8("你好\n世界"), "Hello world", false),
              QString::fromUtf8("你好世界\n") + mark + "Hello world");
    // The source line is 50 + 1 + 50 = 101 characters with its joining blank, the same length as
    // the translation, so both paragraphs fall into one group.
    EXPECT_EQ(interleaveBilingual(QString(50, u'a') + "\n" + QString(50, u'b'), QString(101, u'x'), false),
              QString(50, u'a') + " " + QString(50, u'b') + "\n" + mark + QString(101, u'x'));

    const QString pairs = QStringLiteral("a\n") + mark + "A\nb\n" + mark + "B";
    // Gives the source index for each line shown to the reader; with the source on top, a marked
    // line belongs to the source line above it.
    EXPECT_EQ(bilingualReaderToSource(pairs, false), (QList<int>{0, 0, 1, 1}));
    // With the translation on top, a marked line counts towards the source that follows it. The
    // last line has none after it and gets 2, one past the last of the two source paragraphs, so
    // callers must allow for that index.
    EXPECT_EQ(bilingualReaderToSource(*first, true), (QList<int>{0, 0, 1, 1, 2}));
}

// Follows one chunk through the reply guards: a bad first reply is asked for again with an
// insisting prompt, and a second bad one becomes an exception.
TEST(ChunkTranslationTest, InsistsOnceThenFailsAndKeepsRequestIds)
{
    ScriptedAi ai;
    // Two paragraphs of 150 give enough letters for the untranslated check to apply; a shorter
    // chunk echoed back would be accepted at once.
    const QString chunk = paragraphs(2, 150);
    int calls = 0;
    ai.reply = [&](const QString &text, const QString &) { return ++calls == 1 ? text : translated(text); };
    EXPECT_EQ(runTask(translateChunkWithSplitRetry(chunk, contextFor(ai))), translated(chunk));
    ASSERT_EQ(ai.prompts.size(), 2);
    EXPECT_TRUE(ai.prompts[1].contains("Your previous reply repeated the text"));
    EXPECT_EQ(ai.configs[0].task, AiTask::translateChunk);
    // The retry has an id of its own, while the first id can be recomputed from the salt and the
    // chunk, so the same request gets the same id after a restart.
    EXPECT_NE(ai.configs[0].requestId, ai.configs[1].requestId);
    EXPECT_EQ(ai.configs[0].requestId, aiChunkJobKey("salt", chunk, false, false, QString()));

    // Twice untranslated fails; twice a polish of the wrong length fails with its lengths.
    ai.reply = [](const QString &text, const QString &) { return text; };
    const auto untranslated = awaitTask(translateChunkWithSplitRetry(chunk, contextFor(ai))).errorAs<AiException>();
    ASSERT_TRUE(untranslated);
    EXPECT_EQ(untranslated->kind(), AiErrorKind::untranslated);
    ai.reply = [](const QString &, const QString &) { return QStringLiteral("short"); };
    const auto polish = awaitTask(translateChunkWithSplitRetry(chunk, contextFor(ai, "polish"))).errorAs<AiException>();
    ASSERT_TRUE(polish);
    // The source is 150 + 2 + 150 = 302 characters and "short" has 5, far below the 0.6 that a
    // polish must reach.
    EXPECT_EQ(polish->toString(), "AiException(AiErrorKind.unknown): polish length 302 → 5");
    EXPECT_EQ(ai.configs.last().task, AiTask::polishChunk);
}

// Image lines (an <img> tag alone on its line, or U+FFFC and a stored picture) are chunks of their own that
// never reach the model and come back where they were; the prose around them is still sent.
TEST(ChunkTranslationTest, ImageLinesAreNeverSentAndKeepTheirPlace)
{
    const QString tag = QStringLiteral("<img src=\"https://example.org/p/1.png\">");
    const QString stored = QString(QChar(0xFFFC)) + QStringLiteral("images/2.png");
    const QString prose1 = QString(150, u'a'), prose2 = QString(150, u'b'), prose3 = QString(150, u'c');
    const QString chapter = QStringList{prose1, tag, stored, prose2, tag, prose3}.join("\n");

    // Neighbouring image lines share one chunk, joined by a blank line, so six lines make five
    // chunks. The prose on either side of an image is not merged across it.
    EXPECT_EQ(chunkParagraphs(chapter), (QStringList{prose1, tag + "\n\n" + stored, prose2, tag, prose3}));
    EXPECT_EQ(chunkForReader(tag + "\n" + prose1).chunks, (QStringList{tag, prose1}));
    EXPECT_TRUE(isImageChunk(tag + "\n\n" + stored));
    // One line of prose is enough to make a chunk ordinary text, and a chunk of blanks is not an
    // image chunk either.
    EXPECT_FALSE(isImageChunk(tag + "\n\n" + prose1));
    EXPECT_FALSE(isImageChunk(" \n "));

    ScriptedAi ai;
    ai.reply = [](const QString &text, const QString &) { return translated(text); };
    QStringList out;
    for (const QString &chunk : chunkParagraphs(chapter))
        out << runTask(translateChunkWithSplitRetry(chunk, contextFor(ai)));
    // Five chunks went in but just the three prose ones reached the provider; the image chunks
    // were returned as they came.
    ASSERT_EQ(ai.prompts.size(), 3);
    for (const QString &prompt : ai.prompts) {
        EXPECT_FALSE(prompt.contains("example.org")) << qPrintable(prompt);
        EXPECT_FALSE(prompt.contains(QChar(0xFFFC)));
    }
    EXPECT_EQ(joinChunks(out), QStringList({"T:aaa", tag, stored, "T:bbb", tag, "T:ccc"}).join("\n\n"));
}

TEST(ChunkTranslationTest, TruncationSplitsThreeLevelsDeep)
{
    ScriptedAi ai;
    LogCapture log;
    // Truncated while the chunk has more than two paragraphs: split twice, answered in text order.
    ai.reply = [](const QString &text, const QString &) {
        // More than one blank-line break means at least three paragraphs, so chunks of two are the
        // first to get an answer.
        if (text.count(QStringLiteral("\n\n")) > 1)
            throw AiException(AiErrorKind::truncated, "MAX_TOKENS");
        return translated(text);
    };
    const QString chunk = paragraphs(8, 10);
    EXPECT_EQ(runTask(translateChunkWithSplitRetry(chunk, contextFor(ai))), translated(chunk));
    // The eight paragraphs are halved to four at depth 1: 4 * 10 + 3 * 2 = 46 characters. Those
    // are halved again to pairs, which succeed.
    EXPECT_TRUE(log.contains("[ChunkTranslator] truncated at depth 1 (46 chars) — retrying as 2 parts"));

    // Always truncated: depths 0, 1 and 2 split, the fourth truncation is raised.
    ai.prompts.clear();
    ai.reply = [](const QString &, const QString &) -> QString { throw AiException(AiErrorKind::truncated); };
    const auto failure = awaitTask(translateChunkWithSplitRetry(paragraphs(16, 10), contextFor(ai))).errorAs<AiException>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AiErrorKind::truncated);
    // The first half is followed down before the second is tried: 16, 8, 4 and 2 paragraphs make
    // four requests. The failure at the fourth then ends the job, and the other halves are never
    // sent.
    EXPECT_EQ(ai.prompts.size(), 4);
    // One paragraph cannot be split.
    ai.prompts.clear();
    EXPECT_FALSE(awaitTask(translateChunkWithSplitRetry("one", contextFor(ai))).ok());
    EXPECT_EQ(ai.prompts.size(), 1);
}

TEST(ChunkTranslationTest, BusyProvidersAreWaitedOutAndThePoolStopsAtTheFirstFailure)
{
    // Provides the clock that the delays in this test are taken from.
    ScopedAppScope scope;
    ScriptedAi ai;
    LogCapture log;
    ai.reply = [](const QString &, const QString &) -> QString { throw AiException(AiErrorKind::overloaded); };
    const auto busy = awaitTask(translateChunkPatiently({1ms, 1ms, 1ms}, "x", contextFor(ai))).errorAs<AiException>();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->kind(), AiErrorKind::overloaded);
    // One first attempt and one more after each of the three waits; when the list is used up, the
    // last failure is raised.
    EXPECT_EQ(ai.prompts.size(), 4);
    // The wait is logged in whole seconds, so 1 ms shows as 0s.
    EXPECT_TRUE(log.contains("[ChunkTranslator] provider busy (overloaded) — retrying in 0s"));
    ai.prompts.clear();
    ai.reply = [](const QString &, const QString &) -> QString { throw AiException(AiErrorKind::invalidKey); };
    EXPECT_FALSE(awaitTask(translateChunkPatiently({1ms}, "x", contextFor(ai))).ok());
    EXPECT_EQ(ai.prompts.size(), 1); // other failures are not retried

    // Five workers over two indexes: both run at once.
    int inFlight = 0, most = 0;
    QList<int> done;
    auto work = [&](int i) -> QCoro::Task<> {
        // Counted before the coroutine suspends. Without the pause that follows, each call would
        // finish before the next one began and the highest count would stay at 1.
        most = std::max(most, ++inFlight);
        auto pause = AppScope::instance().clock().delay(1ms);
        co_await pause;
        --inFlight;
        done << i;
    };
    runTask(runChunkPool({0, 1}, 5, {}, work));
    EXPECT_EQ(most, 2);
    runTask(runChunkPool({}, 3, {}, work)); // an empty pool ends at once

    // Two workers; index 1 fails: the started index 0 finishes, nothing new starts, the failure is raised.
    done.clear();
    auto failing = [&](int i) -> QCoro::Task<> {
        // Index 1 fails after 1 ms while index 0 still waits, so the failure arrives with another
        // worker in the middle of its task.
        auto pause = AppScope::instance().clock().delay(i == 1 ? 1ms : 5ms);
        co_await pause;
        if (i == 1)
            throw AiException(AiErrorKind::network);
        done << i;
    };
    const auto pool = awaitTask(runChunkPool({0, 1, 2, 3}, 2, {}, failing)).errorAs<AiException>();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->kind(), AiErrorKind::network);
    // Index 0 is in the list, so the pool waited for it before raising the failure; 2 and 3 are
    // not, so no worker took a new index after it.
    EXPECT_EQ(done, QList<int>{0});
}

// The row holds the metadata and a path, the side file holds the text. Either can disappear
// without the other, and these steps check that reads and deletes bring the two back together.
TEST(AiCacheServiceTest, TranslationsLiveInSideFilesAndHealWhenOneIsLost)
{
    CacheFixture f;
    AiCacheService cache;
    runTask(cache.putTranslation("src:n", 3, "fr", "m1", "premier"));
    runTask(cache.putTranslation("src:n", 3, "fr", "m2", "second"));
    // The second put for the same novel, chapter and language replaces the row, even though the
    // model differs.
    EXPECT_EQ(f.count("kind = 'translation'"), 1);
    // The text column stays empty, and the path is relative to the chapter root, with the colon of
    // the novel key turned into an underscore for the folder name.
    EXPECT_EQ(f.count("model = 'm2' AND content_text = '' AND content_path = 'src_n/3.ai.fr.txt'"), 1);
    EXPECT_EQ(runTask(cache.getTranslation("src:n", 3, "fr")), QString("second"));
    EXPECT_EQ(runTask(cache.translatedChapterIndexes("src:n", "fr")), QSet<int>{3});

    // A language key with a separator is no file name (synced rows carry any language).
    EXPECT_FALSE(awaitTask(cache.putTranslation("src:n", 4, "../x", "m", "t")).ok());
    // The refusal has to come before the insert, or a row without a file would remain.
    EXPECT_EQ(f.count("chapter_idx = 4"), 0);

    // The side file deleted by hand: a miss, and the row goes.
    ASSERT_TRUE(QFile::remove(ChapterStorage::root() + "/src_n/3.ai.fr.txt"));
    // This read is what removes the row, so it has to precede the check of the chapter list below.
    EXPECT_EQ(runTask(cache.getTranslation("src:n", 3, "fr")), std::nullopt);
    EXPECT_TRUE(runTask(cache.translatedChapterIndexes("src:n", "fr")).isEmpty());

    // Deleting a language sweeps files left without a row.
    runTask(cache.putTranslation("src:n", 1, "de", "m", "eins"));
    runTask(ChapterStorage::writeAi("src:n", 9, "de", "orphan"));
    // The result counts rows, not files: one row is deleted, yet both chapter 1's file and the
    // stray one for chapter 9 are covered by the sweep.
    EXPECT_EQ(runTask(cache.deleteTranslations("src:n", "de")), 1);
    EXPECT_FALSE(QFile::exists(ChapterStorage::root() + "/src_n/9.ai.de.txt"));
    EXPECT_EQ(runTask(cache.deleteTranslations("src:n", "de")), 0);
    runTask(cache.putTranslation("src:n", 2, "de", "m", "zwei"));
    runTask(cache.deleteTranslation("src:n", 2, "de"));
    EXPECT_FALSE(QFile::exists(ChapterStorage::root() + "/src_n/2.ai.de.txt"));
}

TEST(AiCacheServiceTest, InlineArtefactsAndTheirFingerprints)
{
    CacheFixture f;
    AiCacheService cache;
    runTask(cache.putChapterTitle("n", 1, "fr", "m", "", "Un"));
    runTask(cache.putChapterTitle("n", 2, "fr", "m", "h2", "Deux"));
    runTask(cache.putChapterTitle("n", 3, "fr", "m", "h3", "Trois"));
    // An empty index list means no chapters, not all of them.
    EXPECT_TRUE(runTask(cache.getChapterTitles("n", {}, "fr")).isEmpty());
    // An empty stored fingerprint matches anything; an index without an expectation is not checked.
    EXPECT_EQ(runTask(cache.getChapterTitles("n", {1, 2, 3}, "fr", QHash<int, QString>{{1, "x"}, {2, "other"}})),
              (QHash<int, QString>{{1, "Un"}, {3, "Trois"}}));

    runTask(cache.putNovelText("n", "novel_title", "fr", "m", "", "Titre"));
    EXPECT_EQ(runTask(cache.getNovelText("n", "novel_title", "fr", "any")), QString("Titre"));
    runTask(cache.putSpeakerMap("n", 1, "en", "m", "", "{}"));
    // Speaker maps are stricter than the titles and novel texts above: an empty stored fingerprint
    // does not match "h" and is found only when the expected one is empty too.
    EXPECT_EQ(runTask(cache.getSpeakerMap("n", 1, "en", "h")), std::nullopt);
    EXPECT_EQ(runTask(cache.getSpeakerMap("n", 1, "en", "")), QString("{}"));

    // A summary over an existing row keeps its fingerprint; a new one has none.
    runTask(f.db().run([](SqlConnection &c) {
        c.execute("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, source_hash, created_at) "
                  "VALUES ('n', 5, 'summary', 'en', 'old', 0)");
    }));
    // The row for chapter 5 already exists, so this put has to update the text without resetting
    // source_hash to the empty string that a new row gets.
    runTask(cache.putSummary("n", 5, "en", "m", "Sum"));
    runTask(cache.putSummary("n", 6, "en", "m", "Sum6"));
    EXPECT_EQ(f.count("kind = 'summary' AND chapter_idx = 5 AND source_hash = 'old' AND content_text = 'Sum'"), 1);
    EXPECT_EQ(f.count("kind = 'summary' AND chapter_idx = 6 AND source_hash = ''"), 1);
    EXPECT_EQ(runTask(cache.getSummary("n", 6, "en")), QString("Sum6"));

    // A reloaded chapter loses its text artefacts only.
    runTask(cache.putTranslation("n", 5, "fr", "m", "cinq"));
    runTask(cache.putSpeakerMap("n", 5, "en", "m", "h", "{}"));
    runTask(cache.putChapterTitle("n", 5, "fr", "m", "", "Cinq"));
    runTask(f.db().run([](SqlConnection &c) {
        c.execute("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, created_at) "
                  "VALUES ('n', 5, 'digest', 'fr', 0)");
    }));
    // The three are the translation, the summary and the speaker map of chapter 5.
    EXPECT_EQ(runTask(cache.deleteChapterTextArtifacts("n", 5)), 3);
    EXPECT_EQ(f.count("chapter_idx = 5"), 2); // the title and the story companion's row
    EXPECT_FALSE(QFile::exists(ChapterStorage::root() + "/n/5.ai.fr.txt"));
    EXPECT_EQ(runTask(cache.deleteChapterTextArtifacts("n", 5)), 0);
    // The first argument is the expected fingerprint, the second the stored one; an empty stored
    // one is accepted.
    EXPECT_TRUE(aiSourceHashMatches("a", ""));
    EXPECT_FALSE(aiSourceHashMatches("a", "b"));
}

namespace {

// Answers a titles prompt with "n. T<source>" for each numbered line, leaving out the numbers in `skip`.
QString numberedReply(const QString &prompt, const QSet<int> &skip = {})
{
    QStringList out;
    // The 8 is the length of "TITLES:\n"; the list runs from there to the end of the prompt.
    const QStringList lines = prompt.mid(prompt.indexOf("TITLES:\n") + 8).split(u'\n');
    for (const QString &line : lines) {
        // Splits at the first ". " only, so a title that contains one keeps it: "1. Chapter 0"
        // becomes "1. TChapter 0".
        const int n = line.section(". ", 0, 0).toInt();
        if (!skip.contains(n))
            out << QString::number(n) + ". T" + line.section(". ", 1);
    }
    return out.join(u'\n');
}

} // namespace

TEST(TitleTranslatorTest, BatchesOfFortyCachedWithTheirSourceFingerprints)
{
    CacheFixture f;
    ScriptedAi ai;
    LogCapture log;
    int batches = 0;
    QList<int> batchSizes;
    ai.reply = [&](const QString &, const QString &prompt) {
        ++batches;
        // The line break after the marker stands in for the one missing after the last title, so
        // the number of breaks equals the number of titles.
        batchSizes << int(prompt.mid(prompt.indexOf("TITLES:\n")).count(u'\n'));
        // Numbers count from 1 within a batch, so leaving out 39 and 40 of the first batch loses
        // the chapters with index 38 and 39.
        return numberedReply(prompt, batches == 1 ? QSet<int>{39, 40} : QSet<int>{});
    };
    QHash<int, QString> titles;
    for (int i = 0; i < 95; ++i)
        titles.insert(i, QStringLiteral("Chapter %1").arg(i));
    titles.insert(95, "   "); // blank: never sent
    const auto result = runTask(TitleTranslator::ensureTitles(AiConfig(), {}, "fr", "n", &ai, titles));
    EXPECT_EQ(batchSizes, (QList<int>{40, 40, 15}));
    // 95 sent titles less the 2 missing ones; the blank title at index 95 is not in the result
    // either.
    EXPECT_EQ(result.size(), 93); // the two the first reply left out stay untranslated
    EXPECT_EQ(result.value(0), "TChapter 0");
    EXPECT_FALSE(result.contains(38));
    EXPECT_TRUE(log.contains("[TitleTranslator] 38/40 titles came back parseable — the rest stay in the source language"));
    EXPECT_EQ(ai.configs.first().task, AiTask::chapterTitles);
    // Just the parsed titles are stored, which is what lets a later call ask for the missing ones
    // again.
    EXPECT_EQ(f.count("kind = 'chapter_title'"), 93);

    // Only the missing and the changed are asked for again; a cancellation after the first batch keeps it.
    ai.prompts.clear();
    // The new name no longer fits the fingerprint stored with the translation, so index 0 counts
    // as missing.
    titles[0] = QStringLiteral("Chapter zero, renamed");
    const auto again = runTask(TitleTranslator::ensureTitles(AiConfig(), {}, "fr", "n", &ai, titles));
    ASSERT_EQ(ai.prompts.size(), 1);
    // The list is ordered by chapter index and numbered from 1 again, whatever the indexes are.
    EXPECT_EQ(ai.prompts[0].mid(ai.prompts[0].indexOf("TITLES:\n")),
              "TITLES:\n1. Chapter zero, renamed\n2. Chapter 38\n3. Chapter 39");
    EXPECT_EQ(again.value(0), "TChapter zero, renamed");
    QHash<int, QString> fresh;
    for (int i = 0; i < 95; ++i)
        fresh.insert(i, QStringLiteral("Kapitel %1").arg(i));
    ai.prompts.clear();
    // Turns true once a prompt has been recorded, so the check ahead of the second batch stops the
    // run while the first batch's 40 titles are still returned.
    const AiCancelled afterFirstBatch = [&ai] { return !ai.prompts.isEmpty(); };
    const auto cancelled = runTask(TitleTranslator::ensureTitles(AiConfig(), afterFirstBatch, "de", "n", &ai, fresh));
    EXPECT_EQ(ai.prompts.size(), 1);
    EXPECT_EQ(cancelled.size(), 40);
    ai.reply = [](const QString &, const QString &) -> QString { throw AiException(AiErrorKind::network); };
    // A failed batch is logged and not raised: the caller gets an empty result and can keep
    // showing the source titles.
    EXPECT_TRUE(runTask(TitleTranslator::ensureTitles(AiConfig(), {}, "es", "n", &ai, fresh)).isEmpty());
    EXPECT_TRUE(log.contains("[TitleTranslator] batch failed: "));
}

TEST(TitleTranslatorTest, NovelTextAsksOnlyForWhatIsMissing)
{
    CacheFixture f;
    ScriptedAi ai;
    ai.reply = [](const QString &, const QString &) { return QStringLiteral("=== SYNOPSIS ===\nUn résumé."); };
    // Stored under the fingerprint of the trimmed title, while the call below passes it with
    // blanks around it. It is found only because the title is trimmed before the fingerprint is
    // taken.
    runTask(AiCacheService::instance().putNovelText("n", "novel_title", "fr", "m", aiSourceHash("The Sword"), "L'Épée"));
    const TranslatedNovelText text = runTask(
        NovelMetadataTranslator::ensureNovelText(AiConfig(), {}, "fr", "n", &ai, " A synopsis. ", " The Sword "));
    EXPECT_EQ(text.title, QString("L'Épée"));
    EXPECT_EQ(text.synopsis, QString("Un résumé."));
    ASSERT_EQ(ai.prompts.size(), 1);
    // The cached title is left out of the request, so the reply needs no title section and the
    // result combines the cache with the new synopsis.
    EXPECT_FALSE(ai.prompts[0].contains("=== TITLE ===\n"));
    EXPECT_TRUE(ai.prompts[0].endsWith("=== SYNOPSIS ===\nA synopsis."));
    EXPECT_EQ(ai.configs[0].task, AiTask::novelMetadata);
    // Both cached now: no request.
    runTask(NovelMetadataTranslator::ensureNovelText(AiConfig(), {}, "fr", "n", &ai, "A synopsis.", "The Sword"));
    // The synopsis was stored by the first call. The arguments now come without the outer blanks
    // and still match, so the count of prompts does not move.
    EXPECT_EQ(ai.prompts.size(), 1);
}
