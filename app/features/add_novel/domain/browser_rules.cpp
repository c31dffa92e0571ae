/*
 * Decides from address text what the source browser opens, saves, loads or takes over as a book,
 * and which bottom action it offers. The functions keep no state of their own. The file-type
 * checks go through webPath, which lets only http and https addresses pass, and
 * interceptsNavigation and keptBookLinks build on those checks. The mode shifts the answers: audio
 * counts as a book only in EPUB-only mode, which also neither restores nor saves an address.
 */
#include "features/add_novel/domain/browser_rules.h"

#include "shared/utils/source_url.h"

#include <QRegularExpression>
#include <QUrl>

namespace BrowserRules {

namespace {

// The path of an http(s) address, or none.
std::optional<QString> webPath(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url.path();
}

// Leading, trailing and doubled slashes give empty pieces that do not count: "/" gives 0 and
// "/novel//12/" gives 2.
int nonBlankSegments(const QString &path)
{
    int n = 0;
    for (const QString &segment : path.split(QLatin1Char('/')))
        n += segment.trimmed().isEmpty() ? 0 : 1;
    return n;
}

} // namespace

QString defaultHomePage()
{
    return QStringLiteral("https://duckduckgo.com/");
}

QString addressFromTyped(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
        return text;
    return QStringLiteral("https://") + text;
}

QString initialAddress(const QString &initialUrl, Mode mode, const std::optional<QString> &saved)
{
    if (!initialUrl.isEmpty())
        return initialUrl;
    // Dropping the saved address here sends EPUB-only mode to the home page through the empty test
    // below.
    QString address = mode == Mode::EpubOnly ? QString() : saved.value_or(QString());
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (address.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return defaultHomePage();
    return address;
}

bool isSavable(const QString &address, Mode mode, const QString &lastSaved)
{
    // The last comparison spares a second write of the address that is already stored.
    return mode != Mode::EpubOnly && !address.isEmpty() && address != QLatin1String("about:blank")
           && (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://")))
           && address != lastSaved;
}

bool isLoadable(const QString &address)
{
    if (address == QLatin1String("about:blank"))
        return true;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool isDirectBookFile(const QString &address)
{
    // Compiled once, on the first call. The "$" ties the extension to the end of the path, so
    // "/book.epub/reviews" does not match.
    static const QRegularExpression pattern(QStringLiteral("\\.(epub|pdf|cbz|cbr|cbt)$"), QRegularExpression::CaseInsensitiveOption);
    const auto path = webPath(address);
    return path && pattern.match(*path).hasMatch();
}

bool isEpubDownload(const QString &address)
{
    // Also takes endings such as "/1.epub3.images" and "/1.epub.noimages", which isDirectBookFile
    // misses because there the extension must come last.
    static const QRegularExpression pattern(QStringLiteral("\\.epub3?(\\.(images|noimages))?$"), QRegularExpression::CaseInsensitiveOption);
    const auto path = webPath(address);
    return path && pattern.match(*path).hasMatch();
}

bool isAudioDownload(const QString &address)
{
    const auto path = webPath(address);
    if (!path)
        return false;
    const QString lower = path->toLower();
    return lower.endsWith(QLatin1String(".m4b")) || lower.endsWith(QLatin1String(".m4a")) || lower.endsWith(QLatin1String(".mp3"));
}

bool interceptsNavigation(const QString &address, Mode mode)
{
    if (isDirectBookFile(address))
        return true;
    // The longer EPUB endings count in EPUB-only mode or on an address isEpubOnlySourceUrl
    // accepts; elsewhere the plain endings tested above decide alone.
    if ((mode == Mode::EpubOnly || isEpubOnlySourceUrl(address)) && isEpubDownload(address))
        return true;
    return mode == Mode::EpubOnly && isAudioDownload(address);
}

QStringList keptBookLinks(const QStringList &scanned, Mode mode)
{
    QStringList kept;
    for (const QString &link : scanned) {
        const QString trimmed = link.trimmed();
        if (trimmed.isEmpty() || (mode != Mode::EpubOnly && isAudioDownload(trimmed)))
            continue;
        kept << trimmed;
    }
    return kept;
}

Action actionFor(const QString &currentUrl, Mode mode, bool hasBookLinks, const QSet<QString> &favoriteHosts)
{
    if (hasBookLinks)
        return Action::BookLinks;
    if (mode != Mode::Normal)
        return Action::None;
    if (currentUrl.isEmpty() || currentUrl == QLatin1String("about:blank"))
        return Action::AddToLibrary;
    const QUrl url(currentUrl);
    const QString host = url.host().toLower();
    // The dot before the suffix keeps a host such as "notgithub.com" out.
    if (host == QLatin1String("github.com") || host.endsWith(QLatin1String(".github.com")))
        return Action::AddAllSources;
    const QString scheme = url.scheme().toLower();
    // A front page has no path segments. The host was lower-cased above, so favoriteHosts must
    // hold lower-case hosts to match.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !host.isEmpty()
        && nonBlankSegments(url.path()) == 0)
        return favoriteHosts.contains(host) ? Action::None : Action::AddFavoriteSource;
    if (isEpubOnlySourceUrl(currentUrl))
        return Action::None;
    if (isRoyalRoadUrl(currentUrl) && !isRoyalRoadFictionPage(currentUrl))
        return Action::None;
    return Action::AddToLibrary;
}

bool looksLikeNovelPage(const QString &address)
{
    const QUrl url(address);
    // "/novel/some-title" has two segments and passes; "/search" has one and does not.
    return url.isValid() && nonBlankSegments(url.path()) >= 2;
}

} // namespace BrowserRules
