#pragma once

#include <QString>
#include <chrono>
#include <variant>

// How an optional update is presented: only the library banner, only the sheet at launch, or both.
enum class OptionalUpdateStyle { banner, popup, both };

// Nothing to do.
struct NoUpdate {
    bool operator==(const NoUpdate &) const = default;
};

// A newer version can be installed now or later.
struct OptionalUpdate {
    QString latestVersion;
    QString storeUrl;
    QString title;
    QString message;
    QString ctaUpdate;
    QString ctaLater;
    QString ctaSkipVersion;
    // Whole hours, 1 to 720.
    std::chrono::hours remindAfter{48};
    OptionalUpdateStyle style = OptionalUpdateStyle::banner;
    QString bannerLabel;
    bool operator==(const OptionalUpdate &) const = default;
};

// This version is no longer supported: the application shows only the force-update screen.
struct ForcedUpdate {
    QString latestVersion;
    QString storeUrl;
    QString title;
    QString message;
    QString ctaUpdate;
    bool operator==(const ForcedUpdate &) const = default;
};

using AppUpdateDecision = std::variant<NoUpdate, OptionalUpdate, ForcedUpdate>;

inline bool isForcedUpdate(const AppUpdateDecision &decision)
{
    return std::holds_alternative<ForcedUpdate>(decision);
}

// "OptionalUpdateStyle.banner", ...
inline QString styleName(OptionalUpdateStyle style)
{
    switch (style) {
    case OptionalUpdateStyle::popup:
        return QStringLiteral("OptionalUpdateStyle.popup");
    case OptionalUpdateStyle::both:
        return QStringLiteral("OptionalUpdateStyle.both");
    case OptionalUpdateStyle::banner:
        break;
    }
    return QStringLiteral("OptionalUpdateStyle.banner");
}
