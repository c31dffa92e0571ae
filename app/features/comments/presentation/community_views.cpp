/*
 * Builds the plain maps and lists that QML draws for reactions and author decorations. The free
 * functions turn typed values into QVariant ones and keep no state of their own. CommunityViews
 * holds one cached value, the reader's own look, which it works out again whenever
 * SettingsNeighbours reports a change and publishes when the result differs.
 */
#include "features/comments/presentation/community_views.h"

#include "features/settings/seams/settings_neighbours.h"

#include <QFile>

// Reactions are matched as whole strings, so the heart counts as one of the eight only together
// with its U+FE0F selector.
QStringList reactionEmojis()
{
    return {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F525"), QStringLiteral("\U0001F44D"),
            QStringLiteral("\U0001F44E"),   QStringLiteral("\U0001F602"), QStringLiteral("\U0001F62E"),
            QStringLiteral("\U0001F622"),   QStringLiteral("\U0001F389")};
}

QVariantList reactionChips(const ReactionCounts &counts, const QStringList &mine)
{
    const QStringList known = reactionEmojis();
    QVariantList chips;
    auto add = [&](const QString &emoji, qint64 count) {
        chips.append(QVariantMap{{QStringLiteral("emoji"), emoji},
                                 {QStringLiteral("count"), count},
                                 {QStringLiteral("selected"), mine.contains(emoji)}});
    };
    // With rocket 2, thumbs-up 1 and heart 3 in the counts, the rocket is added here; the loop
    // below then adds heart and thumbs-up, in picker order.
    for (const auto &[emoji, count] : counts) {
        if (count > 0 && !known.contains(emoji))
            add(emoji, count);
    }
    for (const QString &emoji : known) {
        const qint64 count = reactionCount(counts, emoji);
        if (count > 0)
            add(emoji, count);
    }
    return chips;
}

QVariantMap authorLookMap(std::optional<qint64> rank, std::optional<qint64> level, std::optional<qint64> title,
                          const std::optional<QString> &effect, const std::optional<QString> &frame,
                          const std::optional<QString> &avatar)
{
    return {{QStringLiteral("rank"), rank ? int(*rank) : 0},
            {QStringLiteral("level"), level ? int(*level) : 0},
            {QStringLiteral("title"), title ? int(*title) : 0},
            {QStringLiteral("effect"), effect.value_or(QString())},
            {QStringLiteral("frame"), frame.value_or(QString())},
            {QStringLiteral("avatar"), avatar.value_or(QString())}};
}

bool CommunityViews::hasView(const QString &url) const
{
    // Dropping three characters turns qrc:/a/B.qml into :/a/B.qml, the resource path form that
    // QFile understands.
    return url.startsWith(QLatin1String("qrc:")) && QFile::exists(url.mid(3));
}

QVariantMap ownAuthorLook()
{
    // The progression's standing, a guest's as well: only ranks switched off (or not loaded yet) draw none.
    const std::optional<NeighbourStanding> standing = SettingsNeighbours::instance().avatarStanding();
    return authorLookMap(standing ? std::optional<qint64>(standing->rank) : std::nullopt,
                         standing ? std::optional<qint64>(standing->level) : std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt);
}

CommunityViews::CommunityViews(QObject *parent) : QObject(parent), m_ownLook(ownAuthorLook())
{
    connect(&SettingsNeighbours::instance(), &SettingsNeighbours::changed, this, &CommunityViews::refreshOwnLook);
}

void CommunityViews::refreshOwnLook()
{
    // An equal map is dropped, so bindings on ownLook do not run again for a change that leaves it
    // as it was.
    QVariantMap now = ownAuthorLook();
    if (now == m_ownLook)
        return;
    m_ownLook = std::move(now);
    emit ownLookChanged();
}
