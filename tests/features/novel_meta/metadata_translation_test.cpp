#include "features/novel/meta/data/metadata_ai.h"
#include "features/novel/meta/presentation/novel_metadata_translation.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/library/domain/translated_titles.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "meta_fixture.h"

#include "core/platform/signal_wait.h"
#include "support/wait_until.h"
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace {

using Titles = QHash<int, QString>;

// The AI side in memory: settings, language, key, a cache, and requests that can be held until released.
class FakeAi : public MetadataAi
{
    Q_OBJECT
public:
    NovelAiSettings novelSettings;
    QString language = "de";
    std::optional<QString> key = QStringLiteral("secret");
    QHash<QString, NovelTextTranslation> cachedText; // by language
    QHash<QString, QHash<int, QString>> cachedTitles;
    int novelTextRequests = 0;
    int titleRequests = 0;
    bool hold = false;

    bool holdSettings = false;
    QCoro::Task<NovelAiSettings> settings(QString) override
    {
        if (holdSettings) {
            auto released = nextSignalOrGone(this, &FakeAi::released);
            if (!co_await released)
                throw std::runtime_error("the fake went");
        }
        co_return novelSettings;
    }
    QCoro::Task<> setTranslateMetadata(QString key_, std::optional<bool> on) override
    {
        novelSettings.translateMetadata = on;
        emit settingsChanged(key_);
        co_return;
    }
    QString targetLanguage() const override { return language; }
    QCoro::Task<std::optional<QString>> aiKey() override { co_return key; }
    AiConfig buildConfig(const std::optional<QString> &k) const override
    {
        if (!k)
            throw AiException(AiException::Kind::noKey, "no key");
        AiConfig config;
        config.model = "m";
        config.apiKey = *k;
        return config;
    }
    // As the translator's cache: a blank source finds nothing.
    QCoro::Task<NovelTextTranslation> cachedNovelText(QString lang, QString, QString synopsis, QString title) override
    {
        NovelTextTranslation found = cachedText.value(lang);
        if (title.trimmed().isEmpty())
            found.title.reset();
        if (synopsis.trimmed().isEmpty())
            found.synopsis.reset();
        co_return found;
    }
    QCoro::Task<QHash<int, QString>> cachedChapterTitles(QList<int> indices, QString lang, QString,
                                                         QHash<int, QString>) override
    {
        QHash<int, QString> out;
        for (int i : indices)
            if (cachedTitles.value(lang).contains(i))
                out.insert(i, cachedTitles.value(lang).value(i));
        co_return out;
    }
    QCoro::Task<NovelTextTranslation> translateNovelText(AiConfig, CancelledTest cancelled, QString lang, QString,
                                                         QString synopsis, QString title) override
    {
        ++novelTextRequests;
        if (hold) {
            auto released = nextSignalOrGone(this, &FakeAi::released);
            if (!co_await released)
                throw std::runtime_error("the fake went");
        }
        NovelTextTranslation t;
        if (!title.isEmpty())
            t.title = "[" + lang + "] " + title;
        if (!synopsis.isEmpty())
            t.synopsis = "[" + lang + "] " + synopsis;
        if (!cancelled()) // what came back is cached, as the translator does
            cachedText[lang] = t;
        co_return t;
    }
    QCoro::Task<QHash<int, QString>> translateChapterTitles(AiConfig, CancelledTest cancelled, QString lang, QString,
                                                            QHash<int, QString> titles) override
    {
        ++titleRequests;
        if (hold) {
            auto released = nextSignalOrGone(this, &FakeAi::released);
            if (!co_await released)
                throw std::runtime_error("the fake went");
        }
        QHash<int, QString> out;
        for (auto it = titles.cbegin(); it != titles.cend(); ++it)
            out.insert(it.key(), "[" + lang + "] " + it.value());
        if (!cancelled())
            cachedTitles[lang].insert(out);
        co_return out;
    }

signals:
    void released();
};

class TranslationTest : public MetaFixture
{
protected:
    void settle(NovelMetadataTranslation &t)
    {
        QTest::qWait(20); // the first recompute starts after construction
        ASSERT_TRUE(waitUntil([&] { return !t.recomputing(); }));
    }
    FakeAi ai;
};

} // namespace

TEST_F(TranslationTest, SwitchOffRequestsNothingAndRemembersChapterTitles)
{
    NovelMetadataTranslation t("k", ai);
    settle(t);
    runTask(t.ensureNovelText("Title", "Synopsis"));
    runTask(t.ensureChapterTitles(Titles{{0, "One"}, {1, "  "}, {2, "Three"}}));
    EXPECT_FALSE(t.optedIn());
    EXPECT_FALSE(t.hasAnyTranslation());
    EXPECT_EQ(ai.novelTextRequests + ai.titleRequests, 0);

    runTask(t.setOptedIn(true));
    settle(t);
    EXPECT_TRUE(t.aiReady());
    EXPECT_EQ(t.shownTitle(), "[de] Title");
    EXPECT_EQ(t.shownSynopsis(), "[de] Synopsis");
    EXPECT_EQ(t.chapterTitleFor(0, "One"), "[de] One");
    EXPECT_EQ(t.chapterTitleFor(1, "  "), "  "); // blank titles are never sent
    EXPECT_EQ(t.chapterTitleFor(2, "Three"), "[de] Three");
    EXPECT_EQ(ai.novelTextRequests, 1);
    EXPECT_EQ(ai.titleRequests, 1);

    // Handing in the same texts again asks for nothing more.
    runTask(t.ensureNovelText("Title", "Synopsis"));
    runTask(t.ensureChapterTitles(Titles{{0, "One"}}));
    EXPECT_EQ(ai.novelTextRequests + ai.titleRequests, 2);
}

// The novel page's chapter list asks its title source by name, through the meta-object, for the chapters of
// each group it opens; the translation must answer that call and translate what it is handed.
TEST_F(TranslationTest, TheChapterListsCallTranslatesTheTitlesOfAnOpenGroup)
{
    ai.novelSettings.translateMetadata = true;
    NovelMetadataTranslation t("k", ai);
    settle(t);
    ASSERT_GE(t.metaObject()->indexOfMethod("ensureChapterTitles(QVariantMap)"), 0);
    const QVariantMap group{{"0", "One"}, {"1", "Two"}};
    ASSERT_TRUE(QMetaObject::invokeMethod(&t, "ensureChapterTitles", Q_ARG(QVariantMap, group)));
    ASSERT_TRUE(waitUntil([&] { return t.chapterTitleFor(1, "Two") == "[de] Two"; }));
    EXPECT_EQ(t.chapterTitleFor(0, "One"), "[de] One");
    EXPECT_EQ(ai.titleRequests, 1);
}

// The menu's switch stores the setting and then asks whether AI can run: a recompute asked for while one runs
// ends with the run that covers it, so the answer is not the one from before the switch (which sent the user
// to the AI settings although a key was set).
TEST_F(TranslationTest, ARecomputeAskedForWhileOneRunsEndsWithTheRunThatCoversIt)
{
    NovelMetadataTranslation t("k", ai);
    settle(t);
    ASSERT_FALSE(t.aiReady());
    ai.holdSettings = true;
    ai.novelSettings.translateMetadata = true;
    emit ai.settingsChanged("k"); // the stored switch comes back while its settings are still being read
    ASSERT_TRUE(t.recomputing());
    auto asked = t.recompute();
    EXPECT_FALSE(asked.isReady());
    ai.holdSettings = false;
    emit ai.released();
    runTask(std::move(asked));
    EXPECT_TRUE(t.optedIn());
    EXPECT_TRUE(t.aiReady());
}

TEST_F(TranslationTest, LanguageChangeClearsAndRequestsAgainIgnoringTheLateAnswer)
{
    ai.novelSettings.autoTranslate = true; // the switch follows auto-translate while unset
    NovelMetadataTranslation t("k", ai);
    settle(t);
    ai.hold = true;
    auto first = t.ensureNovelText("Title", "");
    QTest::qWait(10);
    settleUntil([&] { return ai.novelTextRequests == 1; });
    EXPECT_EQ(ai.novelTextRequests, 1);

    ai.language = "fr";
    emit ai.targetLanguageChanged();
    QTest::qWait(20);
    settleUntil([&] { return t.targetLang() == "fr"; });
    EXPECT_EQ(t.targetLang(), "fr");
    EXPECT_FALSE(t.hasAnyTranslation());
    ai.hold = false;
    emit ai.released();           // the German answer arrives late
    runTask(std::move(first));
    EXPECT_NE(t.shownTitle(), "[de] Title");
    EXPECT_FALSE(ai.cachedText.contains("de")); // the cancelled request kept nothing
    runTask(t.ensureNovelText("Title", ""));
    EXPECT_EQ(t.shownTitle(), "[fr] Title");
    EXPECT_GE(ai.novelTextRequests, 2);
}

TEST_F(TranslationTest, ShowOriginalHidesButKeepsTranslations)
{
    ai.novelSettings.translateMetadata = true;
    ai.key.reset(); // AI cannot run: only the cache shows
    ai.cachedText.insert("de", NovelTextTranslation{QString("Titel"), std::nullopt});
    ai.cachedTitles["de"].insert(3, "Kapitel");
    NovelMetadataTranslation t("k", ai);
    settle(t);
    runTask(t.ensureNovelText("Title", "Synopsis"));
    runTask(t.ensureChapterTitles(Titles{{3, "Chapter"}}));
    emit ai.revisionChanged("k");
    QTest::qWait(20);
    settleUntil([&] { return !(t.aiReady()); });
    EXPECT_FALSE(t.aiReady());
    EXPECT_EQ(t.shownTitle(), "Titel");
    EXPECT_EQ(t.chapterTitleFor(3, "Chapter"), "Kapitel");
    EXPECT_EQ(ai.novelTextRequests + ai.titleRequests, 0);
    t.toggleShowOriginal();
    EXPECT_TRUE(t.shownTitle().isEmpty());
    EXPECT_EQ(t.chapterTitleFor(3, "Chapter"), "Chapter");
    EXPECT_TRUE(t.hasAnyTranslation());
}

// Without a key nothing is asked of the AI, but what the cache holds for the texts the page hands in shows at
// once; a custom title handed in later (an empty text) takes the former title's translation away.
TEST_F(TranslationTest, WithoutAKeyTheCachedTextsOfTheHandedInSourcesShow)
{
    ai.novelSettings.translateMetadata = true;
    ai.key.reset();
    ai.cachedText.insert("de", NovelTextTranslation{QString("Titel"), QString("Inhalt")});
    NovelMetadataTranslation t("k", ai);
    settle(t); // the first recompute ran before the page handed anything in
    runTask(t.ensureNovelText("Title", "Synopsis"));
    EXPECT_FALSE(t.aiReady());
    EXPECT_EQ(t.shownTitle(), "Titel");
    EXPECT_EQ(t.shownSynopsis(), "Inhalt");
    runTask(t.ensureNovelText("", "Synopsis"));
    EXPECT_TRUE(t.shownTitle().isEmpty());
    EXPECT_EQ(t.shownSynopsis(), "Inhalt");
    EXPECT_EQ(ai.novelTextRequests + ai.titleRequests, 0);
}

TEST_F(TranslationTest, SwitchingOffClearsWhatIsShown)
{
    ai.novelSettings.translateMetadata = true;
    NovelMetadataTranslation t("k", ai);
    settle(t);
    runTask(t.ensureNovelText("Title", ""));
    EXPECT_EQ(t.shownTitle(), "[de] Title");
    runTask(t.setOptedIn(false));
    settle(t);
    EXPECT_FALSE(t.optedIn());
    EXPECT_FALSE(t.hasAnyTranslation());
}

// A translation kept alive after its AI service is gone (a late event, a view still holding it) does nothing
// when its first recompute arrives, nor when asked for texts.
TEST_F(TranslationTest, ATranslationThatOutlivesItsServiceDoesNothing)
{
    auto gone = std::make_unique<FakeAi>();
    gone->novelSettings.translateMetadata = true;
    NovelMetadataTranslation t("k", *gone);
    gone.reset();
    QCoreApplication::processEvents(); // the queued first recompute
    runTask(t.ensureNovelText("Title", "Synopsis"));
    runTask(t.ensureChapterTitles(Titles{{0, "One"}}));
    EXPECT_FALSE(t.hasAnyTranslation());
}

TEST_F(TranslationTest, SettingsAndCacheOverTheDatabase)
{
    MetadataAi real;
    EXPECT_FALSE(runTask(real.settings("k")).metadataSwitchOn());
    // Each change of the switch is stamped for the account's other devices, later than the one before.
    const auto stamp = [&] {
        const QList<SqlRow> rows = runTask(db().select(
            "SELECT client_updated_at FROM ai_meta_sync WHERE unit_kind = 'novel_ai_meta' AND item_key = 'k'"));
        return rows.isEmpty() ? -1 : sqlValueText(rows.first().values().first()).toLongLong();
    };
    runTask(real.setTranslateMetadata("k", true));
    EXPECT_EQ(runTask(real.settings("k")).translateMetadata, std::optional<bool>(true));
    const qint64 first = stamp();
    EXPECT_GT(first, 0);
    runTask(real.setTranslateMetadata("k", std::nullopt));
    EXPECT_FALSE(runTask(real.settings("k")).translateMetadata.has_value());
    EXPECT_GT(stamp(), first);

    const auto put = [&](int idx, const QString &kind, const QString &text, const QString &hash) {
        runTask(db().execute("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, model, content_text, "
                             "source_hash, created_at) VALUES ('k', ?, ?, 'de', 'm', ?, ?, '2024-01-01T00:00:00.000Z')",
                             {sqlInt(idx), sqlText(kind), sqlText(text), sqlText(hash)}));
    };
    put(-1, "novel_title", "Titel", aiSourceHash("Title"));
    put(-1, "novel_synopsis", "Alt", "0123456789abcdef"); // made for another synopsis
    put(4, "chapter_title", "Vier", "");
    const NovelTextTranslation text = runTask(real.cachedNovelText("de", "k", "Synopsis", "  Title "));
    EXPECT_EQ(text.title, QString("Titel"));
    EXPECT_FALSE(text.synopsis);
    EXPECT_EQ(runTask(real.cachedChapterTitles({4, 5}, "de", "k", {{4, "abc"}})).value(4), "Vier");
    EXPECT_TRUE(runTask(real.cachedChapterTitles({4}, "fr", "k", {})).isEmpty());
}

TEST_F(TranslationTest, FollowsTheReaderTranslationLanguage)
{
    MetadataAi &real = MetadataAi::instance();
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.whenLoaded());
    QSignalSpy changed(&real, &MetadataAi::targetLanguageChanged);
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.translateTargetLang = QStringLiteral("ja")}); }));
    EXPECT_EQ(real.targetLanguage(), "ja");
    EXPECT_EQ(changed.count(), 1);
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.fontSize = 23.0}); }));
    EXPECT_EQ(changed.count(), 1); // other settings do not count
}

// The switch is shown as stored, whoever wrote it: the page's own menu, the AI sheet, or a pull from another
// device that writes the row directly.
TEST_F(TranslationTest, FollowsTheSwitchWhoeverChangesIt)
{
    addNovel("k");
    MetadataAi &real = MetadataAi::instance();
    NovelMetadataTranslation t("k", real);
    settle(t);
    ASSERT_FALSE(t.optedIn());
    std::shared_ptr<NovelAiSettingsNotifier> sheet = NovelAiSettingsFamily::instance().acquire("k");
    runTask(sheet->setTranslateMetadata(true));
    EXPECT_TRUE(waitUntil([&] { return t.optedIn(); }));
    runTask(db().execute("UPDATE novel_ai_prefs SET translate_metadata = 0 WHERE novel_key = 'k'"));
    EXPECT_TRUE(waitUntil([&] { return !t.optedIn(); }));
    runTask(db().execute("UPDATE novel_ai_prefs SET translate_metadata = NULL, auto_translate = 1 WHERE novel_key = 'k'"));
    EXPECT_TRUE(waitUntil([&] { return t.optedIn(); }));
    runTask(real.setTranslateMetadata("k", false));
    EXPECT_TRUE(waitUntil([&] { return !t.optedIn(); }));
}

TEST_F(TranslationTest, OneTranslationPerKeyWhileHeld)
{
    auto &registry = NovelMetadataTranslations::instance();
    auto holder = std::make_unique<QObject>();
    NovelMetadataTranslation *a = registry.acquireFor("k", holder.get());
    EXPECT_EQ(registry.acquireFor("k", holder.get()), a);
    EXPECT_NE(registry.acquireFor("other", holder.get()), a);
    EXPECT_EQ(registry.peek("k").get(), a);
    holder.reset();
    EXPECT_FALSE(registry.peek("k"));
}

#include "metadata_translation_test.moc"
