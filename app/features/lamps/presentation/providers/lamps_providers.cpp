#include "features/lamps/presentation/providers/lamps_providers.h"

#include "core/remote_config/remote_config_manager.h"
#include "features/stats/data/stats_queries.h"
#include "features/stats/domain/stats_history.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

QStringList lampsTitlesOf(const QStringList &books)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &title : books) {
        const QString t = title.trimmed();
        if (t.isEmpty() || seen.contains(t))
            continue;
        seen.insert(t);
        out << t;
    }
    return out;
}

QCoro::Task<LampsToday> lampsToday(const StatsHistory &history, qint64 dayKey, LampsDayBooks books)
{
    LampsToday today;
    today.seconds = history.byDay().value(dayKey).seconds;
    if (today.seconds < 1 || !books)
        co_return today;
    try {
        auto reading = books(dayKey);
        today.titles = lampsTitlesOf(co_await std::move(reading));
    } catch (...) {
        today.titles.clear();
    }
    co_return today;
}

QCoro::Task<QStringList> lampsDayBooksNow(qint64 dayKey)
{
    StatsTimeframe frame;
    frame.from = dayKey;
    frame.to = dayKey;
    auto loading = readingStatsNow(frame);
    const std::optional<TimeframeStats> stats = co_await std::move(loading);
    QStringList titles;
    if (stats)
        for (const BookReadItem &book : stats->books)
            titles << book.title;
    co_return titles;
}

std::optional<QString> lampsBook(const QStringList &todayTitles, const std::optional<LampsPrefs> &prefs, qint64 today)
{
    if (prefs && prefs->bookDay == today && prefs->book)
        return prefs->book;
    if (todayTitles.isEmpty())
        return std::nullopt;
    return todayTitles.front();
}

bool lampsEnabled() { return RemoteConfigManager::instance().getBool(QStringLiteral("lamps_enabled")); }

qint64 lampsMinReadSeconds()
{
    return std::max<qint64>(0, RemoteConfigManager::instance().getInt(QStringLiteral("lamps_min_read_seconds")));
}

LampAssets &LampAssets::instance()
{
    static LampAssets assets;
    return assets;
}

QJsonObject LampAssets::readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LampAssetError(("map asset missing: " + path).toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw LampAssetError(("map asset is not JSON: " + path + ": " + error.errorString()).toStdString());
    if (!doc.isObject())
        throw LampAssetError(("map asset is not an object: " + path).toStdString());
    return doc.object();
}

const WorldDots &LampAssets::worldDots()
{
    if (!m_world) {
        try {
            m_world = WorldDots::fromJson(readObject(m_root + QStringLiteral("/world_dots.json")));
        } catch (const std::exception &e) {
            m_world = QString::fromUtf8(e.what());
        }
    }
    if (const QString *failure = std::get_if<QString>(&*m_world))
        throw LampAssetError(failure->toStdString());
    return std::get<WorldDots>(*m_world);
}

std::shared_ptr<const RegionMap> LampAssets::regionMap(const QString &code)
{
    if (!worldDots().regions.contains(code))
        return nullptr;
    auto found = m_regions.find(code);
    if (found == m_regions.end()) {
        try {
            found = m_regions.insert(code, std::make_shared<const RegionMap>(RegionMap::fromJson(readObject(
                                                m_root + QStringLiteral("/regions_") + code.toLower() + QStringLiteral(".json")))));
        } catch (const std::exception &e) {
            found = m_regions.insert(code, QString::fromUtf8(e.what()));
        }
    }
    if (const QString *failure = std::get_if<QString>(&*found))
        throw LampAssetError(failure->toStdString());
    return std::get<std::shared_ptr<const RegionMap>>(*found);
}
