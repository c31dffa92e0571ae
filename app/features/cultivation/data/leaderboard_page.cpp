/*
 * Builds a leaderboard page from the service's JSON and picks the entries to show.
 * LeaderboardPage::fromJson reads the top-level fields and sends both entry lists through the same
 * two helpers, so the current board and last week's get the same defaults. shownEntries works
 * later on the parsed page and leaves it unchanged.
 */
#include "features/cultivation/data/leaderboard_page.h"

#include "features/stats/data/strict_json.h"

#include <QJsonArray>

namespace {

using StrictJson::flag;
using StrictJson::number;
using StrictJson::text;

LeaderboardEntry entryOf(const QJsonObject &o)
{
    LeaderboardEntry e;
    e.place = number(o, "position").value_or(0);
    e.nickname = text(o, "nickname").value_or(QString());
    e.avatarEmoji = text(o, "avatar_emoji").value_or(QString());
    e.rank = int(number(o, "rank").value_or(1));
    e.level = int(number(o, "level").value_or(1));
    e.titleRank = int(number(o, "title_rank").value_or(1));
    e.xp = number(o, "xp").value_or(0);
    e.isMe = flag(o, "is_me");
    // These three stay none when missing, while the texts above become empty strings.
    e.effect = text(o, "effect");
    e.frame = text(o, "frame");
    e.avatar = text(o, "avatar");
    return e;
}

QList<LeaderboardEntry> entriesOf(const QJsonObject &object, const char *name)
{
    QList<LeaderboardEntry> out;
    for (const QJsonValue &item : StrictJson::list(object, name).value_or(QJsonArray())) {
        if (item.isObject())
            out.append(entryOf(item.toObject()));
    }
    return out;
}

} // namespace

QString leaderboardBoardName(LeaderboardBoard board)
{
    return board == LeaderboardBoard::week ? QStringLiteral("week") : QStringLiteral("all");
}

LeaderboardPage LeaderboardPage::fromJson(const QJsonObject &object)
{
    LeaderboardPage page;
    page.participants = number(object, "participants").value_or(0);
    page.entries = entriesOf(object, "entries");
    page.lastWeek = entriesOf(object, "last_week");
    if (const std::optional<QString> ends = text(object, "ends_at")) {
        // Text that does not parse as an ISO date leaves endsAt none and the rest of the page
        // intact.
        const QDateTime at = QDateTime::fromString(*ends, Qt::ISODateWithMs);
        if (at.isValid())
            page.endsAt = at;
    }
    const QJsonValue me = object.value(QLatin1String("me"));
    if (me.isObject()) {
        const QJsonObject m = me.toObject();
        page.me = LeaderboardMe{number(m, "position"), number(m, "xp").value_or(0), flag(m, "hidden"), number(m, "gap_to_next")};
    }
    return page;
}

QList<LeaderboardEntry> LeaderboardPage::shownEntries() const
{
    if (!me || !me->hidden)
        return entries;
    QList<LeaderboardEntry> out;
    // Places are not renumbered: when the user holds place 2 of 1, 2 and 3, the list shows 1 and
    // 3.
    for (const LeaderboardEntry &e : entries) {
        if (!e.isMe)
            out.append(e);
    }
    return out;
}
