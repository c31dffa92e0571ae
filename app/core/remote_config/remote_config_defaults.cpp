/*
 * Fills one map with default values for remote-configuration keys and hands out copies of it. The
 * first call to all() runs buildDefaults(), which writes the entries through three small helpers,
 * one for each stored type; later calls return the same finished map. RemoteConfigManager passes
 * the map to its client at start-up and reads from it directly while it has no client. The
 * manager's getters then check the stored type, so the choice of helper matters as much as the
 * value.
 */
#include "core/remote_config/remote_config_defaults.h"

const QString RemoteConfigDefaults::kApiBaseUrl = QStringLiteral("https://api.velmora.app/");
// Adjacent raw strings join into one JSON array, so the comma between two objects stands inside
// the piece before it. The weights add up to 10, of which the first origin holds 6. The third
// entry repeats the address in kApiBaseUrl as text, so a change there has to be made here too.
const QString RemoteConfigDefaults::kApiServersJson = QStringLiteral(
    R"([{"url":"https://api-eu.velmora.app/","weight":6},)"
    R"({"url":"https://api-us.velmora.app/","weight":2},)"
    R"({"url":"https://api.velmora.app/","weight":2}])");

namespace {

// Reads the two constants above, so it must not run before they are initialised: all() keeps the
// first map it gets for the rest of the run, and a call from another file's static initialiser
// could come too early. A key inserted twice keeps the later value.
QVariantMap buildDefaults()
{
    QVariantMap m;
    // The qint64 parameter widens plain int literals, so numbers are stored as LongLong, a type
    // getInt() accepts. The key is copied into a QString; its pointer need only last for the call.
    auto i = [&m](const char *key, qint64 value) { m.insert(QLatin1String(key), QVariant::fromValue(value)); };
    // Switches have to go through this helper: true passed to i() would be stored as the number 1,
    // and getBool() without a client would then answer false.
    auto b = [&m](const char *key, bool value) { m.insert(QLatin1String(key), value); };
    auto s = [&m](const char *key, const QString &value) { m.insert(QLatin1String(key), value); };

    // Coins, streaks and reading tiers.
    i("coin_daily_login_amount", 5);
    i("coin_ad_amount", 30);
    i("coin_ad_daily_cap", 5);
    i("coin_download_price_per_chapter", 1);
    i("coin_download_batch_cap", 100);
    const int streak[7] = {5, 8, 12, 15, 20, 25, 40};
    // Day 1 takes streak[0], which is 5, and day 7 takes streak[6], which is 40. The temporary
    // made by toLatin1() lives until the call has returned, long enough for the helper to copy the
    // key.
    for (int day = 1; day <= 7; ++day)
        i(QStringLiteral("streak_day_%1_coins").arg(day).toLatin1().constData(), streak[day - 1]);
    i("streak_grace_hours", 48);
    i("reading_tier_1_minutes", 10);
    i("reading_tier_2_minutes", 30);
    i("reading_tier_3_minutes", 60);
    i("reading_tier_1_coins", 5);
    i("reading_tier_2_coins", 10);
    i("reading_tier_3_coins", 15);
    i("coin_signup_bonus_amount", 30);
    i("coin_first_login_bonus_amount", 30);
    i("coin_wallet_open_bonus_amount", 20);
    i("coin_guest_login_nudge_threshold", 100);

    // Cultivation and achievements.
    b("cultivation_enabled", true);
    b("cultivation_leaderboard_enabled", true);
    b("achievements_enabled", true);
    i("cultivation_words_per_xp", 100);
    i("cultivation_max_wpm", 900);
    i("cultivation_daily_xp_cap", 2000);
    // A list is kept as one string, since the map holds only bools, integers and strings;
    // getString() returns it unsplit. The numbers rise from left to right, as do both halves of
    // the pairs in the next entry.
    s("cultivation_rank_ends", QStringLiteral("1500,8000,30000,90000,250000,600000,1300000,2500000,4500000"));
    s("cultivation_streak_tiers", QStringLiteral("3:110,7:120,14:130,30:150"));

    // Advertising: the unit identifiers of our advertising account, then the switches and spacings.
    s("admob_rewarded_android", QStringLiteral("ca-app-pub-5102438860139572/1820446107"));
    s("admob_rewarded_ios", QStringLiteral("ca-app-pub-5102438860139572/7354016629"));
    s("admob_interstitial_android", QStringLiteral("ca-app-pub-5102438860139572/4631180256"));
    s("admob_interstitial_ios", QStringLiteral("ca-app-pub-5102438860139572/2907351418"));
    s("admob_native_android", QStringLiteral("ca-app-pub-5102438860139572/6214907733"));
    s("admob_native_ios", QStringLiteral("ca-app-pub-5102438860139572/9088316540"));
    s("admob_native_reader_page_android", QStringLiteral("ca-app-pub-5102438860139572/3960124815"));
    s("admob_native_reader_page_ios", QStringLiteral("ca-app-pub-5102438860139572/8145572091"));
    s("admob_banner_android", QStringLiteral("ca-app-pub-5102438860139572/5517803362"));
    s("admob_banner_ios", QStringLiteral("ca-app-pub-5102438860139572/1264197486"));
    s("admob_open_app_android", QStringLiteral("ca-app-pub-5102438860139572/7723680154"));
    s("admob_open_app_ios", QStringLiteral("ca-app-pub-5102438860139572/4398251967"));
    b("ads_enabled", true);
    b("ads_open_app_enabled", true);
    i("ads_open_app_min_interval_hours", 4);
    i("ads_open_app_skip_first_n_launches", 3);
    b("ads_banner_enabled", true);
    i("ads_banner_inject_every_n_items", 4);
    b("ads_native_enabled", true);
    i("ads_native_chapter_list_position", 10);
    b("ads_interstitial_enabled", true);
    i("ads_interstitial_min_interval_minutes", 5);
    i("ads_interstitial_after_n_chapters", 3);
    i("ads_interstitial_after_reading_minutes", 5);
    b("ads_interstitial_pre_prompt_enabled", true);
    i("ads_interstitial_pre_prompt_countdown_seconds", 6);
    b("ads_interstitial_pre_prompt_rewarded_skip_enabled", true);
    i("ads_rewarded_skip_ads_minutes", 30);
    b("ads_rewarded_enabled", true);
    i("ads_grace_after_rewarded_minutes", 10);
    b("ads_reader_inline_enabled", true);
    i("ads_reader_inline_every_n_chars", 5000);
    b("ads_reader_page_native_enabled", true);
    i("ads_reader_page_every_n_chars", 7000);
    b("ads_ad_free_coins_enabled", true);
    b("ads_ad_free_cta_inline_enabled", true);

    // Sources and search.
    b("show_hidden_sources_android_2", false);
    b("show_hidden_sources_ios", true);
    b("client_search_enabled", true);
    b("client_search_webview_enabled", false);

    // API origins.
    s("api_base_url", RemoteConfigDefaults::kApiBaseUrl);
    s("api_servers", RemoteConfigDefaults::kApiServersJson);

    // App update.
    b("app_update_check_enabled", true);
    // Two keys for each platform, six in all, such as app_update_min_supported_ios.
    for (const char *platform : {"ios", "android", "macos"}) {
        s(QStringLiteral("app_update_latest_version_%1").arg(QLatin1String(platform)).toLatin1().constData(), QString());
        s(QStringLiteral("app_update_min_supported_%1").arg(QLatin1String(platform)).toLatin1().constData(), QString());
    }
    i("app_update_remind_after_hours", 48);
    s("app_update_optional_style", QStringLiteral("banner"));
    s("app_update_banner_label", QStringLiteral("New version available"));
    s("app_update_store_url_ios", QStringLiteral("https://apps.apple.com/app/velmora-reader/id6479120385"));
    s("app_update_store_url_android", QStringLiteral("https://play.google.com/store/apps/details?id=app.velmora.reader"));
    s("app_update_store_url_macos", QStringLiteral("macappstore://apps.apple.com/app/velmora-reader/id6479120385"));
    s("app_update_title", QStringLiteral("A new version is available"));
    s("app_update_message_optional", QStringLiteral("Update to get the latest improvements and fixes."));
    s("app_update_message_forced", QStringLiteral("This version is no longer supported. Please update to continue."));
    s("app_update_cta_update", QStringLiteral("Update now"));
    s("app_update_cta_later", QStringLiteral("Later"));
    s("app_update_cta_skip_version", QStringLiteral("Skip this version"));

    // Social proof on the welcome slides.
    s("social_rating_appstore", QStringLiteral("4.8"));
    // Ratings are text because the map has no floating-point entries; without a client, getInt()
    // would answer 0 for this key, not 4.
    s("social_rating_playstore", QStringLiteral("4.75"));
    s("social_reviews_json", QString());

    // Automatic backup.
    b("auto_backup_enabled", true);
    s("auto_backup_default_interval", QStringLiteral("weekly"));
    i("auto_backup_books_cap_mb", 200);
    i("auto_backup_max_mb", 1024);

    // Feature switches and limits.
    b("recipe_first_enabled", true);
    b("tts_multi_voice_enabled", true);
    b("tts_cinematic_enabled", true);
    b("stats_goals_enabled", true);
    b("stats_year_recap_enabled", true);
    b("app_icons_enabled", true);
    b("ai_glossary_enabled", true);
    b("reader_rsvp_enabled", true);
    b("ai_story_companion_enabled", true);
    b("ai_hosted_enabled", true);
    b("ai_basic_google_enabled", true);
    b("ai_basic_device_enabled", true);
    b("community_name_effects_enabled", true);
    b("community_name_effects_motion", true);
    i("community_name_effects_jank_pct", 20);
    i("community_name_effects_jank_window_ms", 2000);
    b("community_cosmetics_enabled", true);
    b("perf_auto_lite_enabled", true);
    i("perf_lite_ram_android_mb", 4352);
    i("perf_lite_ram_ios_mb", 3328);
    b("lamps_enabled", true);
    b("circles_enabled", true);
    // Without a client, getInt() also gives 0 for an unknown key, so the result alone does not
    // show whether this entry was found.
    i("lamps_min_read_seconds", 0);
    return m;
}

} // namespace

// The local static is initialised once even when several threads make the first call together; the
// others wait for it.
QVariantMap RemoteConfigDefaults::all()
{
    // Built once; QVariantMap is implicitly shared, so every caller gets its own copy on first write.
    static const QVariantMap defaults = buildDefaults();
    return defaults;
}
