#include "core/config/secure_store.h"
#include "core/state/app_scope.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/wiring/ai_wiring.h"
#include "l10n/localizations.h"
#include "support/fake_ai_providers.h"
#include "support/run_task.h"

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
    EXPECT_EQ(runTask(store.test("custom", "sk-1", fake.base(), "m")), QString());
    const QList<FakeHttpRequest> sent = fake.server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, "/models");
    EXPECT_EQ(sent[1].path, "/chat/completions");
    EXPECT_TRUE(sent[1].body.contains("Reply with the single word: ok"));

    fake.answer("/models", {FakeAiProvider::providerError(401, "bad key")});
    const QString rejected = runTask(store.test("custom", "sk-1", fake.base(), "m"));
    EXPECT_EQ(rejected, aiErrorMessage(CurrentLocalizations::instance().catalogue(), AiException(AiErrorKind::invalidKey), true));
    // No key: the no-key message, and nothing is sent.
    fake.server.clearRequests();
    EXPECT_EQ(runTask(store.test("custom", " ", fake.base(), "m")),
              aiErrorMessage(CurrentLocalizations::instance().catalogue(), AiException(AiErrorKind::noKey), true));
    EXPECT_EQ(fake.server.requestCount(), 0);
    runTask(store.clear("custom"));
    EXPECT_EQ(runTask(store.load("custom")), std::nullopt);
}
