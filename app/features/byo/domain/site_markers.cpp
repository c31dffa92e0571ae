/*
 * Tells from a page's HTML or address where a fetch stands. For wtr-lab, each chapter selector is
 * tried against one parsed page, and gate texts are searched in the raw HTML only when no selector
 * yields text. The NovelUpdates half describes the chapter list request as JSON, then judges its
 * answer and the address a chapter link ended on. The functions keep no state between calls.
 */
#include "features/byo/domain/site_markers.h"

#include "features/byo/recipes/recipe_engine.h"
#include "shared/utils/source_url.h"

#include <QJsonArray>

namespace WtrLabMarkers {

const char *const kChapterSelectors[] = {".chapter-body", "#chapter-content", ".chapter-content"};
const int kChapterSelectorCount = int(std::size(kChapterSelectors));

namespace {

struct GateMarker {
    WtrLabGate gate;
    const char *text;
};

// First match wins: a locked chapter can also show the sign-in button, so it comes first.
const GateMarker kGateMarkers[] = {
    {WtrLabGate::chapterLocked, "chapter-locked"},
    {WtrLabGate::chapterLocked, "This chapter is locked"},
    {WtrLabGate::chapterLocked, "No AI translation yet"},
    {WtrLabGate::notLoggedIn, "login-required"},
    {WtrLabGate::notLoggedIn, "Please sign in to read"},
    {WtrLabGate::notLoggedIn, "Please log in to read"},
    {WtrLabGate::turnstile, "cf-turnstile"},
    {WtrLabGate::turnstile, "challenges.cloudflare.com/turnstile"},
};

// Runs a recipe with nothing but a container and a minimum of 1 character, so a missing container
// and an empty one both throw and both read as false.
bool holdsText(const RecipePage &page, const char *selector)
{
    ClientRecipe probe;
    probe.host = QStringLiteral("wtr-lab.com");
    probe.container = QString::fromLatin1(selector);
    try {
        page.run(probe, QString(), 1);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QString signInUrl()
{
    return QStringLiteral("https://wtr-lab.com/en/signin");
}

bool isSignInAddress(const QUrl &url)
{
    // Looks at the path alone, so "/login" inside a query string does not count.
    const QString path = url.path().toLower();
    return path.contains(QLatin1String("/signin")) || path.contains(QLatin1String("/login"))
        || path.contains(QLatin1String("/sign-in"));
}

PageState classify(const QString &html)
{
    PageState state;
    // One parse serves every selector.
    const RecipePage page(html);
    // Text is checked before gates: a page that shows its chapter counts as rendered even if its
    // HTML also mentions "cf-turnstile".
    for (int i = 0; i < kChapterSelectorCount; ++i) {
        if (holdsText(page, kChapterSelectors[i])) {
            state.rendered = true;
            return state;
        }
    }
    for (const GateMarker &marker : kGateMarkers) {
        if (html.contains(QLatin1String(marker.text), Qt::CaseInsensitive)) {
            state.gate = marker.gate;
            break;
        }
    }
    // With neither text nor marker, rendered is false and gate stays empty, which callers can tell
    // apart from a known gate.
    return state;
}

} // namespace WtrLabMarkers

namespace NovelUpdatesMarkers {

QJsonObject chapterListRequest()
{
    return QJsonObject{
        {QStringLiteral("postId"), QJsonArray{QJsonArray{QStringLiteral("input#mypostid"), QStringLiteral("value")},
                                              QJsonArray{QStringLiteral("[data-postid]"), QStringLiteral("data-postid")}}},
        {QStringLiteral("endpoint"), QStringLiteral("/wp-admin/admin-ajax.php")},
        {QStringLiteral("idField"), QStringLiteral("mypostid")},
        {QStringLiteral("fields"), QJsonObject{{QStringLiteral("action"), QStringLiteral("nd_getchapters")},
                                               {QStringLiteral("mygrr"), QStringLiteral("0")}}},
    };
}

bool looksLikeChapterList(const QString &html)
{
    return html.contains(QLatin1String("sp_li_chp"), Qt::CaseInsensitive)
        || (html.contains(QLatin1String("<li"), Qt::CaseInsensitive) && html.contains(QLatin1String("/extnu/"), Qt::CaseInsensitive));
}

bool reachedChapter(const QUrl &finished)
{
    const QString scheme = finished.scheme().toLower();
    // The scheme test keeps addresses such as about:blank from counting as a chapter merely
    // because they are not on NovelUpdates.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !isNovelUpdatesUrl(finished.toString());
}

} // namespace NovelUpdatesMarkers
