#include "network_fixture.h"

#include "core/network/api_server_pool.h"

#include <QSignalSpy>

using Remote = NetworkTest;

TEST_F(Remote, WithoutARemoteAppTheDefaultsAreTheConfiguration)
{
    RemoteConfigManager &config = RemoteConfigManager::instance();
    // Reads before init already answer from the defaults.
    EXPECT_EQ(config.getInt("coin_ad_amount"), 30);
    awaitTask(config.init());
    awaitTask(config.init());
    EXPECT_EQ(log.lines().filter("[RemoteConfigManager] Init failed, using defaults: ").size(), 1);
    EXPECT_FALSE(config.hasRemoteClient());

    EXPECT_EQ(config.getInt("coin_ad_amount"), 30);
    EXPECT_EQ(config.getInt("streak_day_7_coins"), 40);
    EXPECT_TRUE(config.getBool("ads_enabled"));
    EXPECT_FALSE(config.getBool("client_search_webview_enabled"));
    EXPECT_EQ(config.getString("app_update_title"), "A new version is available");
    EXPECT_EQ(config.getString("auto_backup_default_interval"), "weekly");
    // Wrong type or no default: 0, "" or false.
    EXPECT_EQ(config.getInt("cultivation_rank_ends"), 0);
    EXPECT_FALSE(config.getBool("no_such_key"));
    EXPECT_EQ(config.getString("no_such_key"), "");
    EXPECT_EQ(config.getString("coin_ad_amount"), "");
    EXPECT_EQ(config.revision(), 0);

    auto provided = awaitTask(remoteConfigProvider());
    ASSERT_TRUE(provided.ok());
    EXPECT_EQ(*provided.value, &config);

    config.setLocalBoolOverride("tts_multi_voice_enabled", false);
    EXPECT_FALSE(config.getBool("tts_multi_voice_enabled"));
    config.setLocalBoolOverride("tts_multi_voice_enabled", std::nullopt);
    EXPECT_TRUE(config.getBool("tts_multi_voice_enabled"));
}

TEST_F(Remote, DefaultsMapIsACopyAndCarriesTheApiPool)
{
    QVariantMap mine = RemoteConfigDefaults::all();
    mine.insert("coin_ad_amount", 1);
    EXPECT_EQ(RemoteConfigDefaults::all().value("coin_ad_amount").toLongLong(), 30);
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        const int type = it.value().typeId();
        EXPECT_TRUE(type == QMetaType::Bool || type == QMetaType::LongLong || type == QMetaType::Int
                    || type == QMetaType::QString)
            << it.key().toStdString();
    }
    const QList<ApiServer> pool = ApiServerPool::parse(RemoteConfigDefaults::all().value("api_servers").toString(),
                                                       RemoteConfigDefaults::kApiBaseUrl);
    ASSERT_EQ(pool.size(), 3);
    EXPECT_EQ(pool[0].weight, 6);
    EXPECT_EQ(pool[1].weight, 2);
    EXPECT_EQ(pool[2].weight, 2);
    EXPECT_EQ(pool[2].url, RemoteConfigDefaults::kApiBaseUrl);
    EXPECT_TRUE(RemoteConfigDefaults::kApiBaseUrl.startsWith("https://") && RemoteConfigDefaults::kApiBaseUrl.endsWith("/"));
}

TEST_F(Remote, RemoteClientValuesAndBackgroundFetch)
{
    FakeRemoteClient::install({{"coin_ad_amount", 45}}).fetchActivates = true;
    RemoteConfigManager &config = RemoteConfigManager::instance();
    QSignalSpy revisions(&config, &RemoteConfigManager::revisionChanged);
    awaitTask(config.init());
    EXPECT_TRUE(log.contains("[RemoteConfigManager] Activated cached values"));
    EXPECT_TRUE(log.contains("[RemoteConfigManager] Background fetch done (activated=true)"));
    EXPECT_EQ(config.revision(), 1);
    EXPECT_EQ(revisions.size(), 1);
    EXPECT_EQ(config.getInt("coin_ad_amount"), 45);
    EXPECT_EQ(config.getInt("coin_ad_daily_cap"), 5);
}

TEST_F(Remote, FetchThatActivatesNothingOrFailsChangesNothing)
{
    for (const bool throws : {false, true}) {
        ScopedAppScope inner;
        LogCapture lines;
        FakeRemoteClient::install({}).fetchThrows = throws;
        awaitTask(RemoteConfigManager::instance().init());
        EXPECT_EQ(RemoteConfigManager::instance().revision(), 0);
        EXPECT_TRUE(lines.contains(throws ? "[RemoteConfigManager] Background fetch failed: offline"
                                          : "[RemoteConfigManager] Background fetch done (activated=false)"));
    }
}
