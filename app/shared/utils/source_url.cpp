#include "shared/utils/source_url.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QLatin1String kNovelUpdates("novelupdates.com");
const QLatin1String kWtrLab("wtr-lab.com");
const QLatin1String kRoyalRoad("royalroad.com");
const QLatin1String kNovelArrow("novelarrow.com");
const QLatin1String kEpubOnlySites[] = {
    QLatin1String("gutenberg.org"),          QLatin1String("standardebooks.org"),
    QLatin1String("archive.org"),            QLatin1String("manybooks.net"),
    QLatin1String("globalgreyebooks.com"),   QLatin1String("publicdomainlibrary.org"),
    QLatin1String("digitalcomicmuseum.com"), QLatin1String("comicbookplus.com"),
};

std::optional<QUrl> parse(const QString &url)
{
    if (url.isEmpty())
        return std::nullopt;
    const QUrl parsed(url);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString lowerHost(const QString &url)
{
    const std::optional<QUrl> parsed = parse(url);
    return parsed ? parsed->host().toLower() : QString();
}

bool hostIsOrUnder(const QString &host, QLatin1String domain)
{
    return !host.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

bool urlIsOnSite(const QString &url, QLatin1String domain)
{
    return hostIsOrUnder(lowerHost(url), domain);
}

QStringList nonBlankSegments(const QUrl &url)
{
    QStringList out;
    for (const QString &segment : url.path().split(QLatin1Char('/'))) {
        if (!segment.trimmed().isEmpty())
            out.append(segment);
    }
    return out;
}

bool isInteger(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

const QRegularExpression &chapterPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|[/_-])(?:chapter|chap|episode|ep)[-_/]\\d+|(?:^|[/_-])(?:chuong|tap)[-_/]\\d+|"
                       "(?:^|[/_-])zhang[-_/]?\\d+|第\\s*\\d+\\s*章|(?:^|[/_-])ch[-_/]\\d+|"
                       "[?&](?:chapter|ch|chap|c)=\\d+"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QSet<QString> &chapterMarkers()
{
    static const QSet<QString> markers = {"chapter", "chapters", "chap", "ch",   "episode",
                                          "ep",      "chuong",   "tap",  "zhang"};
    return markers;
}

const QSet<QString> &chapterQueryKeys()
{
    static const QSet<QString> keys = {"chapter", "chap", "ch", "c"};
    return keys;
}

// scheme://[userinfo@]host[:port]/segments[?query], the fragment dropped.
QString rebuild(const QUrl &from, const QStringList &segments, const QUrlQuery &query)
{
    QUrl out;
    out.setScheme(from.scheme());
    if (!from.userInfo().isEmpty())
        out.setUserInfo(from.userInfo());
    out.setHost(from.host());
    if (from.port() != -1)
        out.setPort(from.port());
    if (!segments.isEmpty())
        out.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    if (!query.isEmpty())
        out.setQuery(query);
    return out.toString(QUrl::FullyEncoded);
}
} // namespace

QString sourceNameFromUrl(const QString &url)
{
    QString host = lowerHost(url);
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

QString shortSourceNameFromUrl(const QString &url)
{
    const QString name = sourceNameFromUrl(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool isNovelUpdatesUrl(const QString &url)
{
    return urlIsOnSite(url, kNovelUpdates);
}

bool isWtrLabUrl(const QString &url)
{
    return urlIsOnSite(url, kWtrLab);
}

bool isRoyalRoadUrl(const QString &url)
{
    return urlIsOnSite(url, kRoyalRoad);
}

bool isEpubOnlySourceUrl(const QString &url)
{
    const QString host = lowerHost(url);
    for (QLatin1String site : kEpubOnlySites) {
        if (hostIsOrUnder(host, site))
            return true;
    }
    return false;
}

QString normalizeSourceUrl(const QString &url)
{
    const std::optional<QUrl> parsed = parse(url);
    if (!parsed || !isWtrLabUrl(url))
        return url;
    QUrlQuery query(*parsed);
    if (!query.queryItemValue(QStringLiteral("service")).isEmpty())
        return url;
    QList<QPair<QString, QString>> items = query.queryItems();
    bool replaced = false;
    for (auto &item : items) {
        if (item.first == QLatin1String("service") && !replaced) {
            item.second = QStringLiteral("web");
            replaced = true;
        }
    }
    if (!replaced)
        items.append({QStringLiteral("service"), QStringLiteral("web")});
    QUrlQuery updated;
    updated.setQueryItems(items);
    QUrl out = *parsed;
    out.setQuery(updated);
    return out.toString(QUrl::FullyEncoded);
}

bool isRoyalRoadFictionPage(const QString &url)
{
    if (!isRoyalRoadUrl(url))
        return false;
    const QStringList segments = nonBlankSegments(QUrl(url));
    if (segments.size() < 2 || segments[0].trimmed().toLower() != QLatin1String("fiction")
        || !isInteger(segments[1].trimmed()))
        return false;
    for (const QString &segment : segments) {
        if (segment.trimmed().toLower() == QLatin1String("chapter"))
            return false;
    }
    return true;
}

bool looksLikeChapterUrl(const QString &url)
{
    return !url.isEmpty() && chapterPattern().match(url).hasMatch();
}

QString novelIndexUrlFrom(const QString &url)
{
    if (!looksLikeChapterUrl(url))
        return url;
    const std::optional<QUrl> parsed = parse(url);
    if (!parsed || parsed->host().isEmpty())
        return url;
    const QStringList segments = nonBlankSegments(*parsed);

    int chapterAt = -1;
    for (int i = 0; i < segments.size(); ++i) {
        const bool markerWithNumber = chapterMarkers().contains(segments[i].toLower()) && i + 1 < segments.size()
                                   && isInteger(segments[i + 1]);
        if (markerWithNumber || chapterPattern().match(segments[i]).hasMatch()) {
            chapterAt = i;
            break;
        }
    }

    QUrlQuery kept;
    for (const auto &item : QUrlQuery(*parsed).queryItems(QUrl::FullyDecoded)) {
        if (!chapterQueryKeys().contains(item.first.toLower()))
            kept.addQueryItem(item.first, item.second);
    }

    if (chapterAt < 0)
        return rebuild(*parsed, segments, kept);
    if (chapterAt == 0)
        return url;
    QStringList before = segments.mid(0, chapterAt);
    const bool allMarkers = std::all_of(before.cbegin(), before.cend(), [](const QString &s) {
        return chapterMarkers().contains(s.toLower());
    });
    if (allMarkers)
        return url;
    if (hostIsOrUnder(parsed->host().toLower(), kNovelArrow) && before[0].toLower() == QLatin1String("chapter"))
        before[0] = QStringLiteral("novel");
    return rebuild(*parsed, before, kept);
}

std::optional<QString> chapterImageUrlFromLine(const QString &line)
{
    static const QRegularExpression imageTag(
        QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*[\"']([^\"']+)[\"'][^>]*?/?>"),
        QRegularExpression::CaseInsensitiveOption);
    // An image line holds image tags and blanks only (text beside a tag keeps the line as prose); its first tag
    // gives the picture. A line of several tags is still an image line: shown as prose it would put the
    // markup itself on the page.
    const QRegularExpressionMatch match = imageTag.match(line);
    if (!match.hasMatch() || !QString(line).remove(imageTag).trimmed().isEmpty())
        return std::nullopt;
    const QString src = match.captured(1).trimmed();
    const QUrl parsed(src);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("asset")))
        return std::nullopt;
    return src;
}

std::optional<QString> bundledFallbackForImageUrl(const QString &url, const QString &cdnOrigin)
{
    if (cdnOrigin.isEmpty())
        return std::nullopt;
    const QString prefix = cdnOrigin + QStringLiteral("/welcome_novel/img/");
    if (!url.startsWith(prefix))
        return std::nullopt;
    const QStringList parts = url.mid(prefix.size()).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    }
    const QString base = QStringLiteral("assets/welcome_novel/img/");
    if (parts.size() == 1)
        return base + parts[0];
    if (parts.size() == 2)
        return base + QStringLiteral("en/") + parts[1];
    return std::nullopt;
}
