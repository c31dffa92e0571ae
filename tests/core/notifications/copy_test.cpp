/*
 * Checks the wording of notifications and the arithmetic behind their ids. Texts that vary are
 * drawn from pools through a replaceable random source, which FixedPick pins to one index so that
 * a test can name the exact text it expects. The id tests show that one key hashes to the same
 * number each time and that a different mask for each kind keeps the kinds apart.
 */
#include "core/notifications/notification_copy.h"
#include "core/notifications/notification_ids.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// Pins the random source for the lifetime of the object. The source is shared by the whole of
// NotificationCopy, so the destructor hands back an empty function, which restores the default.
// Two of these should not overlap, since the end of either one resets the source.
struct FixedPick {
    explicit FixedPick(int index)
    {
        // The modulo keeps the index inside the pool whatever its size: index 7 in a pool of 6
        // gives 1.
        NotificationCopy::setRandomSource([index](int size) { return index % size; });
    }
    ~FixedPick() { NotificationCopy::setRandomSource({}); }
};
} // namespace

TEST(NotificationCopy, PoolsOfferEveryVariantAndFillTheirArguments)
{
    // The number beside a text is the expected pool size. Raise it when a variant is added, as the
    // loop below visits indexes up to that number and no further.
    const struct {
        std::function<QString()> text;
        int variants;
    } pools[] = {
        {[] { return NotificationCopy::downloadCompleteTitle(); }, 6},
        {[] { return NotificationCopy::downloadCompleteBody(2, QStringLiteral("T")); }, 6},
        {[] { return NotificationCopy::readingReminderTitle(); }, 10},
        {[] { return NotificationCopy::readingReminderBody(QStringLiteral("T")); }, 10},
        {[] { return NotificationCopy::readingReminderBody(std::nullopt); }, 10},
        {[] { return NotificationCopy::coinReminderTitle(); }, 7},
        {[] { return NotificationCopy::coinReminderBody(); }, 6},
        {[] { return NotificationCopy::newChapterBody(3); }, 6},
        {[] { return NotificationCopy::communityReplyTitle(true); }, 5},
        {[] { return NotificationCopy::communityReplyTitle(false); }, 5},
    };
    for (const auto &pool : pools) {
        QSet<QString> seen;
        // Indexes 0 to variants - 1 must give that many different texts. A pool that is too short
        // wraps around through the modulo, repeats a text and leaves the set smaller than
        // expected.
        for (int i = 0; i < pool.variants; ++i) {
            FixedPick pick(i);
            seen.insert(pool.text());
        }
        // The last pick has ended by now, so the text in a failure message comes from the default
        // source and may be any variant of the pool.
        EXPECT_EQ(seen.size(), pool.variants) << pool.text().toStdString();
    }
    {
        FixedPick pick(0);
        EXPECT_EQ(NotificationCopy::downloadCompleteTitle(), QStringLiteral("Download complete"));
        EXPECT_EQ(NotificationCopy::downloadCompleteBody(2, QStringLiteral("T")), QStringLiteral("T — 2 chapters ready"));
        EXPECT_EQ(NotificationCopy::newChapterBody(0), QStringLiteral("0 new chapters are ready"));
        // A title of spaces counts as a title here and is quoted as it is, while an empty one
        // selects the pool that speaks of no novel.
        EXPECT_EQ(NotificationCopy::readingReminderBody(QStringLiteral("  ")), QStringLiteral("Continue reading \"  \""));
        EXPECT_EQ(NotificationCopy::readingReminderBody(QString()),
                  QStringLiteral("A few minutes a day keeps the streak alive"));
    }
    // The default source stays within the pool.
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(NotificationCopy::coinReminderTitle().isEmpty());
}

TEST(NotificationCopy, RepliesAndAnnouncements)
{
    // A blank post title is dropped from the sentence; one with outer spaces is trimmed before it
    // is quoted.
    EXPECT_EQ(NotificationCopy::communityReplyBody(3, QStringLiteral("  ")), QStringLiteral("3 new replies."));
    EXPECT_EQ(NotificationCopy::communityReplyBody(1, QStringLiteral(" Post ")),
              QStringLiteral("You have a new reply on \"Post\"."));
    EXPECT_EQ(NotificationCopy::commentReplyTitle(1), QStringLiteral("New reply to your comment"));
    EXPECT_EQ(NotificationCopy::commentReplyTitle(2), QStringLiteral("New replies to your comment"));
    EXPECT_EQ(NotificationCopy::announcementTitle(QStringLiteral(" ")), QStringLiteral("\U0001F4E2 New announcement"));
    EXPECT_EQ(NotificationCopy::announcementTitle(QStringLiteral(" News ")), QStringLiteral("\U0001F4E2 News"));
    EXPECT_EQ(NotificationCopy::announcementBody(QStringLiteral(" \n"), QStringLiteral(" ")),
              QStringLiteral("A new announcement was posted."));
    // A run of spaces, line breaks and tabs becomes one space, so the body fits on one line.
    EXPECT_EQ(NotificationCopy::announcementBody(QStringLiteral("a \n\t b"), std::nullopt), QStringLiteral("a b"));
    // The limit is 120 characters, inclusive. At 121 the text is cut to 117 characters plus one
    // ellipsis character, which makes 118 and not 120.
    const QString exact(120, QLatin1Char('x'));
    EXPECT_EQ(NotificationCopy::announcementBody(exact, std::nullopt), exact);
    const QString longer = NotificationCopy::announcementBody(QString(121, QLatin1Char('x')), std::nullopt);
    EXPECT_EQ(longer.size(), 118);
    EXPECT_EQ(longer, QString(117, QLatin1Char('x')) + QChar(0x2026));
    // A title that is not blank takes precedence over the body text and is returned at its full
    // 300 characters: the limit applies to the body text.
    const QString title(300, QLatin1Char('t'));
    EXPECT_EQ(NotificationCopy::announcementBody(QStringLiteral("b"), title), title);
}

TEST(NotificationIds, DerivedIdsAreStableAndDistinctByKind)
{
    const QString key = QStringLiteral("novel-42");
    const int h = NotificationIds::stableHash31(key);
    EXPECT_GE(h, 0);
    EXPECT_EQ(h, NotificationIds::stableHash31(QStringLiteral("novel-42")));
    // The mask clears the top bit, turning 0xe40c292c into 0x640c292c, so the result fits a
    // non-negative int. A literal is compared because qHash, by contrast, may use a different seed
    // in each process, and an id has to match the one from an earlier run.
    EXPECT_EQ(NotificationIds::stableHash31(QStringLiteral("a")), 0xe40c292c & 0x7fffffff) << "same in every run";
    EXPECT_EQ(NotificationIds::newChapterFor(key), h);
    // The masks touch bits 28 to 30 and leave bit 31 alone. For one key the kinds therefore get
    // different ids, and each id stays non-negative like the hash itself.
    EXPECT_EQ(NotificationIds::downloadFor(key), h ^ 0x10000000);
    EXPECT_EQ(NotificationIds::feedbackUpdatedFor(key), h ^ 0x20000000);
    EXPECT_EQ(NotificationIds::communityReplyFor(key), h ^ 0x30000000);
    EXPECT_EQ(NotificationIds::announcementFor(key), h ^ 0x40000000);
    EXPECT_EQ(NotificationIds::commentReplyFor(key), h ^ 0x50000000);
    EXPECT_FALSE(notificationChannelName(NotificationChannel::Community).isEmpty());
}
