#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class AppScope;

// A plain GET of a page, the way a desktop browser would ask for it: no embedded browser, no cookies.
class HtmlSnoop
{
public:
    static HtmlSnoop &instance();
    static std::unique_ptr<HtmlSnoop> create(AppScope &);
    static constexpr int kMaxRedirects = 5;
    static constexpr std::chrono::milliseconds kTimeout{15000};

    // The page text, or none for: an address that is not http(s), a status outside 200-299, a body that does
    // not look like text or is over the page cap, a challenge page, or any error. Never fails.
    QCoro::Task<std::optional<QString>> tryFetch(QString url);

    // Whether a page is a site check standing in for the page asked for.
    static bool looksLikeChallenge(const QString &html);

private:
    QNetworkAccessManager m_network;
};

// Fetches recipe pages; only plain fetches so far.
class RecipePageFetcher
{
public:
    static RecipePageFetcher &instance();
    static std::unique_ptr<RecipePageFetcher> create(AppScope &);
    QCoro::Task<std::optional<QString>> fetch(QString url);
};
