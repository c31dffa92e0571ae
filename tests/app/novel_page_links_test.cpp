// The novel page asks one source for both of its chips: the Discussions count and "Other sources". The start-up
// installs that source first and wires the comment lists later; the comments' wiring used to put a source of its
// own in its place, and "Other sources" never showed.
#include "app/startup/novel_page_links.h"
#include "core/state/app_scope.h"
#include "support/fake_api_server.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QJsonArray>
#include <gtest/gtest.h>

TEST(NovelPageQuickLinks, TheOtherSourcesStayOnceTheCommentsAreWired)
{
    TempDataDir data;
    ScopedAppScope scope;
    FakeApiServer api(1);
    startSharedClientAgainst(api, {}, std::chrono::milliseconds(1500));
    api.on("GET", "/novels/n/alternates", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"alternates", QJsonArray{QJsonObject{{"novel_key", "m"}, {"host", "m.example"}}}}});
    });

    NovelPageQuickLinks::install();
    installComments([](std::function<void()>) {}, [](std::function<void()>) {});

    const QList<NovelAlternate> alternates = runTask(NovelQuickLinkSources::instance().alternates(QStringLiteral("n")));
    ASSERT_EQ(alternates.size(), 1);
    EXPECT_EQ(alternates.first().novelKey, QStringLiteral("m"));
    EXPECT_EQ(alternates.first().label(), QStringLiteral("m.example"));
}
