#include "features/settings/seams/community_profile.h"

#include "core/state/app_scope.h"

std::optional<QString> validateNickname(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Counted in characters as the user sees them (code points), not UTF-16 units.
    const QList<uint> points = trimmed.toUcs4();
    if (points.size() < 3)
        return QStringLiteral("At least 3 characters");
    if (points.size() > 32)
        return QStringLiteral("Max 32 characters");
    for (const uint c : points) {
        const bool allowed = QChar::isLetter(c) || QChar::isDigit(c) || c == '_' || c == '-';
        if (!allowed)
            return QStringLiteral("Letters, digits, \"_\" or \"-\" only");
    }
    return std::nullopt;
}

CommunityProfileSource &CommunityProfileSource::instance()
{
    return AppScope::instance().get<CommunityProfileSource>();
}

std::unique_ptr<CommunityProfileSource> CommunityProfileSource::create(AppScope &)
{
    return std::unique_ptr<CommunityProfileSource>(new CommunityProfileSource());
}
