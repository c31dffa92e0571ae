/*
 * Reads and writes single search hits, derives the site name from a hit's address, and merges two
 * host lists into the sources of a search.
 */
#include "features/novel_search/domain/search_types.h"

#include "core/network/json_read.h"

#include <QUrl>

NovelSearchResult NovelSearchResult::fromJson(const QJsonObject &json)
{
    NovelSearchResult result;
    result.title = JsonRead::string(json, QStringLiteral("title")).value_or(QString());
    result.url = JsonRead::string(json, QStringLiteral("url")).value_or(QString());
    // Checked for its type only, so a malformed hit throws although the value is dropped.
    JsonRead::expectType(json, QStringLiteral("info"), QJsonValue::String);
    return result;
}

QJsonObject NovelSearchResult::toJson() const
{
    return QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("url"), url}};
}

QString NovelSearchResult::host() const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return url;
    QString host = parsed.host();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QStringList pickSearchSources(const QStringList &first, const QStringList &second)
{
    QStringList picked;
    QSet<QString> seen;
    for (const QStringList *list : {&first, &second}) {
        for (const QString &host : *list) {
            // Checked before each host, so the first list has priority: with 20 usable hosts
            // there, none of the second is taken. Skipped blanks and repeats use up no place.
            if (picked.size() >= kMaxSearchSources)
                return picked;
            if (host.isEmpty() || seen.contains(host))
                continue;
            seen.insert(host);
            picked << host;
        }
    }
    return picked;
}
