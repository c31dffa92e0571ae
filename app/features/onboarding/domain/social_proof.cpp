/*
 * Turns remote text into ratings and reviews that can be shown even when the remote values are
 * blank or malformed. fromRemoteConfig reads three strings and hands them to fromValues, which
 * puts built-in values in place of a blank rating or an empty review list. parseReviews lets
 * ReviewItem::fromJson judge the array one element at a time, so a bad element costs only itself.
 * The wording is chosen later, in quoteFor, since an item carries its translations along.
 */
#include "features/onboarding/domain/social_proof.h"

#include "core/remote_config/remote_config_manager.h"
#include "core/router/app_locale.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/onboarding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

std::optional<ReviewItem> ReviewItem::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue quote = object.value(QLatin1String("quote"));
    if (!quote.isString() || quote.toString().isEmpty())
        return std::nullopt;
    ReviewItem item;
    item.quote = quote.toString();
    // A missing or non-object "quotes" becomes an empty object here, so the review is kept with
    // its plain quote.
    const QJsonObject quotes = object.value(QLatin1String("quotes")).toObject();
    for (auto it = quotes.begin(); it != quotes.end(); ++it) {
        // Keys are stored in lower case because quoteFor looks them up that way. Of two keys that
        // differ only in case, the later one visited replaces the earlier.
        if (it.value().isString() && !it.value().toString().isEmpty())
            item.quotes.insert(it.key().toLower(), it.value().toString());
    }
    // A field that is missing or not a string reads as empty without rejecting the review; an
    // empty platform then gives the Apple icon.
    const auto text = [&object](const char *key) {
        const QJsonValue v = object.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    item.name = text("name");
    item.store = text("store");
    item.icon = iconForPlatform(text("platform"));
    return item;
}

ReviewItem::Icon ReviewItem::iconForPlatform(const QString &platform)
{
    static const QStringList kAndroid{QStringLiteral("android"), QStringLiteral("play"), QStringLiteral("playstore"),
                                      QStringLiteral("google")};
    return kAndroid.contains(platform.toLower()) ? Icon::Android : Icon::Apple;
}

QString ReviewItem::quoteFor(const AppLocalizations &catalogue, const QString &localeName) const
{
    // Translations win over the catalogue. The reviews from builtInReviews carry none, so for them
    // the switch decides.
    const QString translated = quotes.value(canonicalLanguageCode(localeName).toLower());
    if (!translated.isEmpty())
        return translated;
    QString builtIn;
    switch (builtInQuote) {
    case 1: builtIn = catalogue.text(L10n::onboardingReviewQuote1); break;
    case 2: builtIn = catalogue.text(L10n::onboardingReviewQuote2); break;
    case 3: builtIn = catalogue.text(L10n::onboardingReviewQuote3); break;
    default: break;
    }
    // Empty for a remote review, whose number stays 0, and when the catalogue gives no text.
    return builtIn.isEmpty() ? quote : builtIn;
}

QList<ReviewItem> SocialProofConfig::parseReviews(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<ReviewItem> items;
    for (const QJsonValue &value : document.array()) {
        if (std::optional<ReviewItem> item = ReviewItem::fromJson(value))
            items << *item;
    }
    return items;
}

QList<ReviewItem> SocialProofConfig::builtInReviews()
{
    // The number must match the case in quoteFor that reads the same review; the quote beside it
    // is the fallback.
    const auto review = [](int number, const char *quote, const char *name, const char *store, ReviewItem::Icon icon) {
        ReviewItem item;
        item.quote = QString::fromUtf8(quote);
        item.builtInQuote = number;
        item.name = QString::fromUtf8(name);
        item.store = QString::fromUtf8(store);
        item.icon = icon;
        return item;
    };
    return {
        review(1,
               "Greatest novel app ever! All the other novel apps get put to shame against this one. Genuinely "
               "incredible how thorough and full of features it is, with a clean, organized interface. Peak.",
               "Maren K.", "App Store", ReviewItem::Icon::Apple),
        review(2,
               "Finally, an app where I can read all the LNs without switching apps for other LNs. Keep this gem "
               "alive. \xF0\x9F\x99\x8F",
               "Tobias R.", "App Store", ReviewItem::Icon::Apple),
        review(3, "Great app to read novels from multiple sources in one beautiful environment.", "Lin W.", "Play Store",
               ReviewItem::Icon::Android),
    };
}

SocialProofConfig SocialProofConfig::fromValues(const QString &appStore, const QString &playStore, const QString &reviewsJson)
{
    SocialProofConfig config;
    config.appStoreRating = appStore.trimmed();
    if (config.appStoreRating.isEmpty())
        config.appStoreRating = QStringLiteral("4.9");
    config.playStoreRating = playStore.trimmed();
    if (config.playStoreRating.isEmpty())
        config.playStoreRating = QStringLiteral("4.95");
    config.reviews = parseReviews(reviewsJson);
    // Tested after parsing, so an array without a single valid review also ends in the built-in
    // list.
    if (config.reviews.isEmpty())
        config.reviews = builtInReviews();
    return config;
}

SocialProofConfig SocialProofConfig::fromRemoteConfig(const RemoteConfigManager &manager)
{
    return fromValues(manager.getString(QStringLiteral("social_rating_appstore")),
                      manager.getString(QStringLiteral("social_rating_playstore")),
                      manager.getString(QStringLiteral("social_reviews_json")));
}
