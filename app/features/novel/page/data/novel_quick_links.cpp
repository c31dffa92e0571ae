/*
 * Parses one alternate source out of JSON and supplies the default answers behind the quick links.
 * Parsing sends every text through the two trimming helpers, so a missing key and a blank value
 * come out alike. The sources object is looked up in the application scope; its methods here
 * answer at once with empty values and open nothing, so a caller needs no special case for a novel
 * without comments or other sources.
 */
#include "features/novel/page/data/novel_quick_links.h"

#include "core/network/json_read.h"
#include "core/state/app_scope.h"

namespace {

QString trimmedText(const QJsonObject &json, const QString &key)
{
    return JsonRead::string(json, key).value_or(QString()).trimmed();
}

// Trimming comes before the emptiness test, so spaces alone count as absent: " en " gives "en", "
// " gives none.
std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QString text = trimmedText(json, key);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString optionalField(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

NovelAlternate NovelAlternate::fromJson(const QJsonObject &json)
{
    NovelAlternate a;
    a.novelKey = trimmedText(json, QStringLiteral("novel_key"));
    a.host = trimmedText(json, QStringLiteral("host"));
    a.sourceUrl = trimmedText(json, QStringLiteral("source_url"));
    a.title = trimmedText(json, QStringLiteral("title"));
    a.chapterCount = JsonRead::truncatedInt(json, QStringLiteral("chapter_count")).value_or(0);
    // Comparing with a JSON true instead of converting keeps 1, "true" and a missing key false,
    // and a value of another type does not throw here.
    a.stale = json.value(QLatin1String("stale")) == QJsonValue(true);
    a.displayName = optionalText(json, QStringLiteral("display_name"));
    a.faviconUrl = optionalText(json, QStringLiteral("favicon_url"));
    a.primaryColor = optionalText(json, QStringLiteral("primary_color"));
    a.language = optionalText(json, QStringLiteral("language"));
    a.sourceStatus = optionalText(json, QStringLiteral("source_status"));
    a.coverUrl = optionalText(json, QStringLiteral("cover_url"));
    a.cdnCoverUrl = optionalText(json, QStringLiteral("cdn_cover_url"));
    a.status = optionalText(json, QStringLiteral("status")).value_or(QStringLiteral("ongoing"));
    if (const std::optional<QString> checked = optionalText(json, QStringLiteral("last_checked"))) {
        // The form with milliseconds is tried first, the plain one second. A text that neither
        // accepts leaves lastChecked empty and the rest of the entry is still used.
        QDateTime at = QDateTime::fromString(*checked, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(*checked, Qt::ISODate);
        if (at.isValid())
            a.lastChecked = at.toLocalTime();
    }
    return a;
}

QString NovelAlternate::toString() const
{
    // All fifteen values go into one arg call, which fills the placeholders in a single pass. With
    // chained calls a title containing "%5" would itself be substituted.
    return QStringLiteral("NovelAlternate(novelKey: %1, host: %2, sourceUrl: %3, title: %4, chapterCount: %5, stale: %6, "
                          "displayName: %7, faviconUrl: %8, primaryColor: %9, language: %10, sourceStatus: %11, "
                          "coverUrl: %12, cdnCoverUrl: %13, status: %14, lastChecked: %15)")
        .arg(novelKey, host, sourceUrl, title, QString::number(chapterCount), stale ? QStringLiteral("true") : QStringLiteral("false"),
             optionalField(displayName), optionalField(faviconUrl), optionalField(primaryColor), optionalField(language), optionalField(sourceStatus), optionalField(coverUrl), optionalField(cdnCoverUrl), status,
             lastChecked ? lastChecked->toString(Qt::ISODateWithMs) : QStringLiteral("null"));
}

NovelQuickLinkSources &NovelQuickLinkSources::instance()
{
    return AppScope::instance().get<NovelQuickLinkSources>();
}

std::unique_ptr<NovelQuickLinkSources> NovelQuickLinkSources::create(AppScope &)
{
    return std::make_unique<NovelQuickLinkSources>();
}

QCoro::Task<NovelCommentCount> NovelQuickLinkSources::commentCount(QString)
{
    co_return NovelCommentCount{};
}

QCoro::Task<QList<NovelAlternate>> NovelQuickLinkSources::alternates(QString)
{
    co_return QList<NovelAlternate>{};
}

void NovelQuickLinkSources::showAlternateSourcesSheet(QObject *, int, int, const QString &, const QString &,
                                                      const QString &)
{
}
