/*
 * Decides what counts as an advertisement in web pages and keeps the user's switch for it. One
 * list of domains feeds both halves: the style sheet that hides ad elements, wrapped in a script
 * for injection, and the check of navigation targets. The switch is read from the preferences once
 * and then served from a process-wide cache. The blocking functions do not look at the switch
 * themselves, so that is left to their callers.
 */
#include "features/discover/domain/web_ad_block.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <optional>

namespace WebAdBlock {

const QStringList &adDomains()
{
    // Entries are bare lower-case domains without a leading dot, because hostMatches adds the dot
    // and compares case. They are also placed between quotes in a CSS selector, so an entry must
    // not contain a quote. A new entry affects both hiding and navigation.
    static const QStringList domains = {
        // Google's ad serving
        QStringLiteral("doubleclick.net"), QStringLiteral("googlesyndication.com"), QStringLiteral("googleadservices.com"),
        QStringLiteral("googletagservices.com"),
        // programmatic exchanges and ad servers
        QStringLiteral("adnxs.com"), QStringLiteral("rubiconproject.com"), QStringLiteral("pubmatic.com"),
        QStringLiteral("openx.net"), QStringLiteral("criteo.com"), QStringLiteral("casalemedia.com"),
        QStringLiteral("amazon-adsystem.com"), QStringLiteral("adsrvr.org"), QStringLiteral("smartadserver.com"),
        QStringLiteral("yieldmo.com"), QStringLiteral("33across.com"), QStringLiteral("sharethrough.com"),
        // content recommendation
        QStringLiteral("taboola.com"), QStringLiteral("outbrain.com"), QStringLiteral("revcontent.com"),
        QStringLiteral("mgid.com"), QStringLiteral("zergnet.com"), QStringLiteral("content.ad"),
        // pop-under, push, redirect and similar
        QStringLiteral("popads.net"), QStringLiteral("popcash.net"), QStringLiteral("propellerads.com"),
        QStringLiteral("adsterra.com"), QStringLiteral("exoclick.com"), QStringLiteral("juicyads.com"),
        QStringLiteral("hilltopads.net"), QStringLiteral("clickadu.com"), QStringLiteral("adcash.com"),
        QStringLiteral("trafficstars.com"), QStringLiteral("admaven.com"), QStringLiteral("onclickads.net"),
        QStringLiteral("pushground.com"), QStringLiteral("richads.com"), QStringLiteral("evadav.com"),
        QStringLiteral("galaksion.com"), QStringLiteral("monetag.com"), QStringLiteral("a-ads.com"),
        QStringLiteral("popunder.net"), QStringLiteral("clickaine.com"), QStringLiteral("trafficjunky.net"),
        QStringLiteral("adspyglass.com"), QStringLiteral("pushengage.com"), QStringLiteral("zeropark.com"),
        QStringLiteral("bidvertiser.com"), QStringLiteral("revenuehits.com"), QStringLiteral("adf.ly"),
        // ad optimisation
        QStringLiteral("ezoic.net"), QStringLiteral("ezodn.com"),
    };
    return domains;
}

QString challengeHost()
{
    return QStringLiteral("challenges.cloudflare.com");
}

// The dot keeps the match on whole labels: for "content.ad", the host "x.content.ad" matches and
// "mycontent.ad" does not. Both arguments are expected in lower case.
bool hostMatches(const QString &host, const QString &domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

QString css()
{
    QStringList selectors = {
        QStringLiteral("ins.adsbygoogle"),
        QStringLiteral("[data-ad-client]"),
        QStringLiteral("[data-ad-slot]"),
        QStringLiteral("div[id^=\"div-gpt-ad\"]"),
        QStringLiteral("iframe[id^=\"google_ads_iframe\"]"),
        QStringLiteral("div[id^=\"taboola-\"]"),
        QStringLiteral(".trc_related_container"),
        QStringLiteral(".OUTBRAIN"),
        QStringLiteral("div[data-widget-id][class*=\"mgbox\"]"),
        QStringLiteral(".mgbox"),
        QStringLiteral("div[id^=\"ezoic-pub-ad\"]"),
        QStringLiteral("span.ezoic-ad"),
    };
    // Here the domain may stand anywhere in the frame's address, path and query included, which is
    // wider than the comparison of hosts used for navigation.
    for (const QString &domain : adDomains())
        selectors << QStringLiteral("iframe[src*=\"") + domain + QStringLiteral("\"]");
    // All selectors share one rule, and a browser drops the whole rule if a single selector in it
    // is invalid, so a mistake in one entry would turn off all the hiding.
    return selectors.join(QLatin1Char(',')) + QStringLiteral("{display:none!important;visibility:hidden!important;}");
}

QString script()
{
    // Every value goes into the script as JSON text, so nothing in it can end the string it sits in.
    const QByteArray values = QJsonDocument(QJsonArray{QString::fromLatin1(kStyleId), css()}).toJson(QJsonDocument::Compact);
    // The array's order counts: v[0] is the element's id and v[1] the style text. The id check
    // makes a repeated run leave the page with one style element. The root element stands in when
    // there is no head yet, and the catch keeps a failure out of the page's own scripts.
    return QStringLiteral("(function(){try{var v=") + QString::fromUtf8(values)
           + QStringLiteral(";if(document.getElementById(v[0]))return;var s=document.createElement('style');s.id=v[0];"
                            "s.textContent=v[1];(document.head||document.documentElement).appendChild(s);}catch(e){}})();");
}

namespace {
QString hostOf(const QString &address)
{
    // An address that cannot be parsed gives an empty host, the same as one that has none, such as
    // about:blank; callers treat both as unknown.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() ? url.host().toLower() : QString();
}
} // namespace

bool isWebAdNavigation(const QString &target, const QString &currentUrl)
{
    const QString host = hostOf(target);
    // Comes before the list, so the challenge host stays reachable even if an entry added later
    // would cover it.
    if (host.isEmpty() || hostMatches(host, challengeHost()))
        return false;
    for (const QString &domain : adDomains()) {
        if (!hostMatches(host, domain))
            continue;
        const QString current = hostOf(currentUrl);
        // The first matching domain decides. Moving within it is not an ad: from "content.ad" to
        // "x.content.ad" gives false, while from an unrelated site it gives true. An unknown
        // current page counts as unrelated.
        return current.isEmpty() || !hostMatches(current, domain);
    }
    return false;
}

} // namespace WebAdBlock

namespace {
// Empty means not read yet, which differs from a stored false. The static sits inside a function,
// so it is created at first use.
std::optional<bool> &cachedSwitch()
{
    static std::optional<bool> cached;
    return cached;
}
} // namespace

bool WebAdBlockNotifier::state()
{
    // The store is asked only while the cache is empty. A missing preference and a store that
    // throws both count as on, and that answer is cached too, so a failed read is not tried again
    // until the cache is reset or the switch is set.
    if (!cachedSwitch()) {
        bool on = true;
        try {
            on = AppScope::instance().prefs().getBool(QString::fromLatin1(WebAdBlock::kPreferenceKey)).value_or(true);
        } catch (...) {
        }
        cachedSwitch() = on;
    }
    return *cachedSwitch();
}

void WebAdBlockNotifier::set(bool on)
{
    // The cache is set before the store is written, so state() gives the new value even when the
    // write throws.
    cachedSwitch() = on;
    try {
        AppScope::instance().prefs().setBool(QString::fromLatin1(WebAdBlock::kPreferenceKey), on);
    } catch (...) {
        // The switch still changes for this run.
    }
}

void WebAdBlockNotifier::resetCache()
{
    // Forgets only the value in memory; the preference stays, and the next state() reads it again.
    cachedSwitch().reset();
}
