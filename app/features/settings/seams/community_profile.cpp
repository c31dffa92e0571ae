#include "features/settings/seams/community_profile.h"

#include "core/state/app_scope.h"

#include <QRegularExpression>

std::optional<QString> validateNickname(const QString &text)
{
    // Checked as it will be sent: the service applies the same rule to the trimmed text, so a letter typed as a
    // base and a combining mark (which is neither a letter nor a number) is refused here, before the request.
    const QString name = text.trimmed();
    if (name.size() < 3)
        return QStringLiteral("At least 3 characters");
    if (name.size() > 32)
        return QStringLiteral("Max 32 characters");
    static const QRegularExpression allowed(QStringLiteral("^[\\p{L}\\p{N}_\\-]+$"), QRegularExpression::UseUnicodePropertiesOption);
    if (!allowed.match(name).hasMatch())
        return QStringLiteral("Letters, digits, \"_\" or \"-\" only");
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
