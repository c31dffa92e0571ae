/*
 * Merges a fresh first page into the shown posts by id, in time linear in both lists.
 */
#include "features/community/domain/social_lists.h"

#include <QSet>

QList<SocialPost> mergePostsNewestFirst(const QList<SocialPost> &existing, const QList<SocialPost> &fresh)
{
    if (existing.isEmpty())
        return fresh;
    QHash<QString, qsizetype> freshById; // a later duplicate wins
    for (qsizetype i = 0; i < fresh.size(); ++i)
        freshById.insert(fresh[i].id, i);
    QSet<QString> shown;
    for (const SocialPost &p : existing)
        shown.insert(p.id);
    QList<SocialPost> out;
    for (const SocialPost &p : fresh) {
        if (!shown.contains(p.id))
            out.append(p);
    }
    // Shown A, B and fresh N, A with a new count give N, the new A, B.
    for (const SocialPost &p : existing) {
        const auto it = freshById.constFind(p.id);
        out.append(it == freshById.constEnd() ? p : fresh[*it]);
    }
    return out;
}
