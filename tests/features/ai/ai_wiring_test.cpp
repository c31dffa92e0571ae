#include "core/config/secure_store.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "core/state/app_scope.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/ai/wiring/ai_wiring.h"
#include "l10n/localizations.h"
#include "support/fake_ai_providers.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// The settings page's key test against a loopback provider: the model list, then the probe prompt; a failure
// answers the catalogue's message for it.
TEST(ProviderKeyStoreTest, TheKeyTestListsModelsThenSendsTheProbe)
{
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    scope.scope().set<AiKeyStore>(std::make_unique<ProviderKeyStore>());
    AiKeyStore &store = AiKeyStore::instance();
    EXPECT_TRUE(store.canTest());
    runTask(store.save("custom", "  sk-1  "));
    EXPECT_EQ(runTask(store.load("custom")), QString("sk-1"));

    FakeAiProvider fake;
    fake.answer("/models", {FakeHttpReply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "m"}}}}})});
    fake.answer("/chat/completions", {FakeAiProvider::chatText("ok")});
    EXPECT_FALSE(runTask(store.test("custom", "sk-1", fake.base(), "m"))) << "no failure to word";
    const QList<FakeHttpRequest> sent = fake.server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, "/models");
    EXPECT_EQ(sent[1].path, "/chat/completions");
    EXPECT_TRUE(sent[1].body.contains("Reply with the single word: ok"));

    fake.answer("/models", {FakeAiProvider::providerError(401, "bad key")});
    const AiKeyStore::TestFailure rejected = runTask(store.test("custom", "sk-1", fake.base(), "m"));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected(), aiErrorMessage(CurrentLocalizations::instance().catalogue(), AiException(AiErrorKind::invalidKey), true));
    // No key: the no-key message, and nothing is sent.
    fake.server.clearRequests();
    const AiKeyStore::TestFailure keyless = runTask(store.test("custom", " ", fake.base(), "m"));
    ASSERT_TRUE(keyless);
    EXPECT_EQ(keyless(),
              aiErrorMessage(CurrentLocalizations::instance().catalogue(), AiException(AiErrorKind::noKey), true));
    EXPECT_EQ(fake.server.requestCount(), 0);
    runTask(store.clear("custom"));
    EXPECT_EQ(runTask(store.load("custom")), std::nullopt);
}

// The reader's translation chip from a novel's translation state: none while the chapter is neither shown
// translated nor awaited; its words by what runs and, finished, by the language (the bilingual form only when
// the paragraphs pair).
TEST(TranslationChipTest, WordsFollowTheRunAndTheLanguage)
{
    ScopedAppScope scope;
    const QString source = QStringLiteral("One.\nTwo.");
    const auto state = [](QString lang, bool running, bool progressive, bool finished, QString text = QStringLiteral("Un.\nDeux.")) {
        AiTranslationState s;
        s.viewTranslated = true;
        s.lang = std::move(lang);
        s.job = {running, 3, 8, nullptr, running ? std::optional<int>(4) : std::nullopt};
        if (progressive)
            s.progressive.insert(4, text);
        if (finished)
            s.byChapter.insert(4, text);
        return s;
    };
    struct Case {
        AiTranslationState state;
        bool bilingual;
        std::optional<QString> label;
        bool awaiting, arriving;
    };
    AiTranslationState off = state("fr", false, false, true);
    off.viewTranslated = false;
    const QList<Case> cases = {
        {off, false, std::nullopt, false, false},
        {state("fr", false, false, false), false, std::nullopt, false, false},
        {state("fr", true, false, false), false, QStringLiteral("AI \u00B7 French \u00B7 translating 3/8"), true, true},
        {state("fr", true, true, false), false, QStringLiteral("AI \u00B7 French \u00B7 translating 3/8"), false, true},
        {state("polish", true, true, false), false, QStringLiteral("AI \u00B7 polishing 3/8"), false, true},
        {state("fr~google", true, true, false), false, QStringLiteral("Google Translate \u00B7 translating\u2026"), false, true},
        {state("fr~google", false, false, true), false, QStringLiteral("Google Translate \u00B7 French"), false, false},
        {state("fr", false, false, true), false, QStringLiteral("AI \u00B7 French"), false, false},
        {state("fr", false, false, true), true, QStringLiteral("AI \u00B7 French + source"), false, false},
        {state("fr", false, false, true, QStringLiteral("Un.\nDeux.\nTrois.\nQuatre.\nCinq.")), true,
         QStringLiteral("AI \u00B7 French"), false, false},
    };
    for (const Case &c : cases) {
        const std::optional<ReaderTranslationChip> chip = translationChipFor(c.state, 4, source, c.bilingual);
        ASSERT_EQ(chip.has_value(), c.label.has_value()) << c.state.lang.toStdString();
        if (!chip)
            continue;
        EXPECT_EQ(chip->label, *c.label);
        EXPECT_EQ(chip->awaiting, c.awaiting) << c.label->toStdString();
        EXPECT_EQ(chip->arriving, c.arriving) << c.label->toStdString();
        EXPECT_EQ(chip->hasProgress, c.arriving) << c.label->toStdString();
    }
}

// The open reader draws a novel's translation in its layout (replaced or bilingual) with the text put first: a
// change of either in the AI sheet redraws it at once.
TEST(TranslationViewTest, ALayoutChangeRedrawsTheOpenReader)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    installAiTranslation();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor(QStringLiteral("n1"));
    ASSERT_TRUE(view);
    const std::shared_ptr<NovelAiSettingsNotifier> settings = NovelAiSettingsFamily::instance().acquire(QStringLiteral("n1"));
    QSignalSpy redraws(&hooks, &ReaderScreenHooks::textViewsChanged);

    // The settings are read back from the table once a write is stored: each step waits for its value.
    runTask(settings->setLayout(TranslationLayout::bilingual));
    EXPECT_TRUE(waitUntil([&] { return view->bilingualLayout(); }));
    EXPECT_TRUE(waitUntil([&] { return redraws.size() >= 1; })) << "the new layout is drawn";
    const qsizetype afterLayout = redraws.size();
    runTask(settings->setTranslationFirst(true));
    EXPECT_TRUE(waitUntil([&] { return view->translationFirst(); }));
    EXPECT_TRUE(waitUntil([&] { return redraws.size() > afterLayout; })) << "the text put first is drawn first";
}
