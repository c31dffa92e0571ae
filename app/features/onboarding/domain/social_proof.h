#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class AppLocalizations;
class RemoteConfigManager;

// One short reader review. The built-in ones carry the number of their catalogue text (1 to 3) and read it in
// the language in force; remote ones carry their own quote and translations.
struct ReviewItem {
    enum class Icon { Apple, Android };

    QString quote;
    // Lower-case language code to a non-empty translation.
    QMap<QString, QString> quotes;
    // 1..3 for the built-in reviews: the catalogue text onboardingReviewQuote<n>.
    int builtInQuote = 0;
    QString name;
    QString store;
    Icon icon = Icon::Apple;

    // None unless `value` is a JSON object with a non-empty string "quote".
    static std::optional<ReviewItem> fromJson(const class QJsonValue &value);
    // "android", "play", "playstore" and "google" (any case) give the Android logo, anything else Apple's.
    static Icon iconForPlatform(const QString &platform);
    // The translation for the language of `localeName` (deprecated codes mapped: "in" looks up "id"), else the
    // built-in catalogue text, else the quote.
    QString quoteFor(const AppLocalizations &catalogue, const QString &localeName) const;

    bool operator==(const ReviewItem &) const = default;
};

// What onboarding shows as social proof: the two store ratings (never empty) and at least one review, from
// the remote keys "social_rating_appstore", "social_rating_playstore" and "social_reviews_json". Remote texts
// are shown as plain text.
struct SocialProofConfig {
    QString appStoreRating;
    QString playStoreRating;
    QList<ReviewItem> reviews;

    static SocialProofConfig fromRemoteConfig(const RemoteConfigManager &manager);
    // The same from the three raw values: ratings trimmed ("4.9" and "4.95" when blank), reviews parsed or the
    // built-in three.
    static SocialProofConfig fromValues(const QString &appStore, const QString &playStore, const QString &reviewsJson);
    // The reviews of a JSON array, skipping elements that are not reviews; empty for blank text, bad JSON or
    // anything but an array.
    static QList<ReviewItem> parseReviews(const QString &text);
    static QList<ReviewItem> builtInReviews();
};
