/*
 * Builds notice texts from localisation functions. Where a kind has several variants, a pool of
 * such functions is drawn from and the chosen one is called with the values to fill in. Each draw
 * goes through pick and pickIndex, which use the installed random source if there is one and
 * otherwise a generator seeded on first use. The comment-reply title and the reply and
 * announcement bodies involve no draw.
 */
#include "core/notifications/notification_copy.h"

#include "l10n/gen/keys/notif.h"
#include "l10n/gen/keys/settings.h"

#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {
// Returns a reference to a static built on first use, so setRandomSource can assign through it. An
// empty function means that nothing is installed.
NotificationCopy::RandomSource &source()
{
    static NotificationCopy::RandomSource s;
    return s;
}

// Needs a size of at least 1, since clamp requires its lower bound not to exceed the upper. An
// installed source is forced into range: for size 6, a draw of 9 becomes 5 and -1 becomes 0.
int pickIndex(int size)
{
    if (source())
        return std::clamp(source()(size), 0, size - 1);
    static QRandomGenerator generator = QRandomGenerator::securelySeeded();
    return int(generator.bounded(size));
}

// The result refers into the list, so the list must outlive its use. Callers keep the pool in a
// named variable and call the drawn entry at once.
template <class T>
const T &pick(const QList<T> &list)
{
    return list.at(pickIndex(int(list.size())));
}
} // namespace

void NotificationCopy::setRandomSource(RandomSource s)
{
    source() = std::move(s);
}

QString NotificationCopy::downloadCompleteTitle()
{
    // Rebuilt on each call and destroyed on return, which is after the drawn entry has produced
    // its string.
    const QList<std::function<QString()>> pool{
        [] { return L10n::settingsNotificationsDownloadTitle(); }, [] { return L10n::notifDownloadCompleteTitle2(); },
        [] { return L10n::notifDownloadCompleteTitle3(); },         [] { return L10n::notifDownloadCompleteTitle4(); },
        [] { return L10n::notifDownloadCompleteTitle5(); },         [] { return L10n::notifDownloadCompleteTitle6(); }};
    return pick(pool)();
}

QString NotificationCopy::downloadCompleteBody(qint64 chapters, const QString &title)
{
    using Key = L10nKey<const QString &, qint64>;
    // Holds functions, not finished strings, so a pool built once still yields its text afresh on
    // each call.
    static const QList<Key> pool{L10n::notifDownloadCompleteBody1, L10n::notifDownloadCompleteBody2,
                                 L10n::notifDownloadCompleteBody3, L10n::notifDownloadCompleteBody4,
                                 L10n::notifDownloadCompleteBody5, L10n::notifDownloadCompleteBody6};
    // The localisation functions take the title first and the count second, the reverse of this
    // function's parameters.
    return pick(pool)(title, chapters);
}

QString NotificationCopy::readingReminderTitle()
{
    static const QList<L10nKey<>> pool{
        L10n::notifReadingReminderTitle1, L10n::notifReadingReminderTitle2, L10n::notifReadingReminderTitle3,
        L10n::notifReadingReminderTitle4, L10n::notifReadingReminderTitle5, L10n::notifReadingReminderTitle6,
        L10n::notifReadingReminderTitle7, L10n::notifReadingReminderTitle8, L10n::notifReadingReminderTitle9,
        L10n::notifReadingReminderTitle10};
    return pick(pool)();
}

QString NotificationCopy::readingReminderBody(const std::optional<QString> &title)
{
    // An absent title and an empty one are treated alike, because the titled variants need
    // something to name.
    if (title && !title->isEmpty()) {
        static const QList<L10nKey<const QString &>> titled{
            L10n::notifReadingReminderBodyTitled1, L10n::notifReadingReminderBodyTitled2,
            L10n::notifReadingReminderBodyTitled3, L10n::notifReadingReminderBodyTitled4,
            L10n::notifReadingReminderBodyTitled5, L10n::notifReadingReminderBodyTitled6,
            L10n::notifReadingReminderBodyTitled7, L10n::notifReadingReminderBodyTitled8,
            L10n::notifReadingReminderBodyTitled9, L10n::notifReadingReminderBodyTitled10};
        return pick(titled)(*title);
    }
    static const QList<L10nKey<>> generic{
        L10n::notifReadingReminderBodyGeneric1, L10n::notifReadingReminderBodyGeneric2,
        L10n::notifReadingReminderBodyGeneric3, L10n::notifReadingReminderBodyGeneric4,
        L10n::notifReadingReminderBodyGeneric5, L10n::notifReadingReminderBodyGeneric6,
        L10n::notifReadingReminderBodyGeneric7, L10n::notifReadingReminderBodyGeneric8,
        L10n::notifReadingReminderBodyGeneric9, L10n::notifReadingReminderBodyGeneric10};
    return pick(generic)();
}

QString NotificationCopy::coinReminderTitle()
{
    static const QList<L10nKey<>> pool{L10n::notifCoinReminderTitle1, L10n::notifCoinReminderTitle2,
                                       L10n::notifCoinReminderTitle3, L10n::notifCoinReminderTitle4,
                                       L10n::notifCoinReminderTitle5, L10n::notifCoinReminderTitle6,
                                       L10n::notifCoinReminderTitle7};
    return pick(pool)();
}

QString NotificationCopy::coinReminderBody()
{
    static const QList<L10nKey<>> pool{L10n::notifCoinReminderBody1, L10n::notifCoinReminderBody2,
                                       L10n::notifCoinReminderBody3, L10n::notifCoinReminderBody4,
                                       L10n::notifCoinReminderBody5, L10n::notifCoinReminderBody6};
    return pick(pool)();
}

QString NotificationCopy::newChapterBody(qint64 count)
{
    static const QList<L10nKey<qint64>> pool{L10n::notifNewChapterBody1, L10n::notifNewChapterBody2,
                                             L10n::notifNewChapterBody3, L10n::notifNewChapterBody4,
                                             L10n::notifNewChapterBody5, L10n::notifNewChapterBody6};
    // The count goes to whichever variant was drawn, so all entries in the pool must accept the
    // same single argument.
    return pick(pool)(count);
}

QString NotificationCopy::commentReplyTitle(qint64 count)
{
    // There is no pool here, so the call does not consume a draw from an installed source.
    return L10n::notifCommentReplyTitle(count);
}

QString NotificationCopy::communityReplyTitle(bool ownPost)
{
    static const QList<L10nKey<>> own{L10n::notifCommunityReplyOwnTopicTitle1, L10n::notifCommunityReplyOwnTopicTitle2,
                                      L10n::notifCommunityReplyOwnTopicTitle3, L10n::notifCommunityReplyOwnTopicTitle4,
                                      L10n::notifCommunityReplyOwnTopicTitle5};
    static const QList<L10nKey<>> joined{L10n::notifCommunityReplyJoinedTitle1, L10n::notifCommunityReplyJoinedTitle2,
                                         L10n::notifCommunityReplyJoinedTitle3, L10n::notifCommunityReplyJoinedTitle4,
                                         L10n::notifCommunityReplyJoinedTitle5};
    // One draw is made whichever pool applies, and ownPost only decides where it lands.
    return pick(ownPost ? own : joined)();
}

QString NotificationCopy::communityReplyBody(qint64 count, const std::optional<QString> &label)
{
    // An absent, empty or all-blank label ends up empty here and takes the wording without a
    // label.
    const QString trimmed = label ? label->trimmed() : QString();
    if (!trimmed.isEmpty())
        return L10n::notifCommunityReplyBodyTitled(count, trimmed);
    return L10n::notifCommunityReplyBody(count);
}

QString NotificationCopy::announcementTitle(const QString &channelName)
{
    QString name = channelName.trimmed();
    // Tested after trimming, so a name made only of spaces also gets the default. The symbol is
    // put before either one.
    if (name.isEmpty())
        name = L10n::notifAnnouncementTitleDefault();
    return QStringLiteral("\U0001F4E2 ") + name;
}

QString NotificationCopy::announcementBody(const QString &postBody, const std::optional<QString> &postTitle)
{
    // A title that is not blank wins outright; the folding and the length limit below do not apply
    // to it.
    if (postTitle && !postTitle->trimmed().isEmpty())
        return postTitle->trimmed();
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Trimming before folding leaves no single space at either end and lets a blank post reach the
    // default text.
    QString body = postBody.trimmed();
    body.replace(spaces, QStringLiteral(" "));
    if (body.isEmpty())
        return L10n::notifAnnouncementBodyDefault();
    // Measured after folding. A body of 120 units stays whole, while one of 121 is cut to 117 plus
    // the ellipsis, 118 in all.
    if (body.size() <= 120)
        return body;
    return body.left(117) + QChar(0x2026);
}
