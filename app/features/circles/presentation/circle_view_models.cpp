/*
 * Shared helpers that turn circle data into what the views draw: maps and lists for QML, the order
 * of members, their meta line and the row of small lamps. They keep no state of their own; the
 * blocked readers, the language and the message bar are reached through application-wide
 * singletons.
 */
#include "features/circles/presentation/circle_view_models.h"
#include "features/circles/presentation/circle_view_support.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/text/lamp_chars.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/moderation/blocked_users.h"
#include "l10n/gen/keys/circles.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include "core/config/preference_store.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace CircleView {
void notice(const QString &text)
{
    AppNotices::instance().showText(text);
}

QSet<QString> blockedIds()
{
    QSet<QString> out;
    for (const auto &[id, nickname] : BlockedUsers::instance().entries())
        out.insert(id);
    return out;
}

QVariantMap summaryMap(const CircleSummary &c)
{
    // A reader without a role in the circle gets an empty role string, so the key is present
    // either way.
    return {{"id", c.id},
            {"name", c.name},
            {"about", c.about},
            {"mode", circleModeWire(c.mode)},
            {"members", c.members},
            {"lit", c.lit},
            {"requests", c.requests},
            {"role", c.role ? circleRoleWire(*c.role) : QString()},
            {"litOf", L10n::circlesLitOf(c.lit, c.members)},
            {"badge", c.mode == CircleMode::Open ? L10n::circlesBadgeOpen() : L10n::circlesBadgeRequest()}};
}

QVariantList boolList(const QList<bool> &values)
{
    QVariantList out;
    for (bool b : values)
        out.append(b);
    return out;
}

QString appLanguage()
{
    return l10nNormalizeLanguage(CurrentLocalizations::instance().effectiveLocale().language);
}
} // namespace CircleView

namespace {
// The hour and minute in the user's time-of-day format (the short format without its seconds).
QString lightTime(const QTime &time)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Removes the seconds together with their separator, whether the locale writes a colon or a
    // dot before them.
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return QLocale().toString(time, format);
}
} // namespace

Circles *CirclesForeign::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<Circles>();
}

QList<bool> circleMiniLamps(qint64 members, qint64 lit)
{
    const qint64 shown = std::clamp<qint64>(members, 0, 14);
    qint64 burning = lit;
    // With 50 members and 10 lit, 10 * 14 / 50 = 2.8 gives 3 burning lamps of 14. A small share
    // can round to none: 1 of 100 is 0.14, so 0.
    if (members > 14)
        burning = qint64(std::round(double(lit) * 14.0 / double(members)));
    QList<bool> out;
    for (qint64 i = 0; i < shown; ++i)
        out.append(i < burning);
    return out;
}

QList<CircleMember> visibleCircleMembers(const QList<CircleMember> &members, const QSet<QString> &blocked)
{
    QList<CircleMember> out;
    for (const CircleMember &m : members)
        if (!blocked.contains(m.userId))
            out.append(m);
    // A member without a light time counts as 0 and comes after those lit at a known time. Equal
    // times keep the incoming order through the stable sort, so rows do not jump.
    const auto litMs = [](const CircleMember &m) { return m.litAt ? m.litAt->toMSecsSinceEpoch() : 0; };
    std::stable_sort(out.begin(), out.end(), [&](const CircleMember &a, const CircleMember &b) {
        if (a.me != b.me)
            return a.me;
        if (a.lit != b.lit)
            return a.lit;
        return litMs(a) > litMs(b);
    });
    return out;
}

QString circleMemberMeta(const CircleMember &m)
{
    // Parts that do not apply are left out, so no stray separator appears: a plain member without
    // a country, lit but without a time, gives an empty string.
    QStringList parts;
    if (m.role == CircleRole::Owner)
        parts << L10n::circlesRoleOwner();
    else if (m.role == CircleRole::Mod)
        parts << L10n::circlesRoleMod();
    if (m.country && !m.country->isEmpty())
        parts << *m.country;
    if (!m.lit)
        parts << L10n::circlesNotLit();
    else if (m.litAt)
        parts << lightTime(m.litAt->time());
    return parts.join(QStringLiteral(" · "));
}
