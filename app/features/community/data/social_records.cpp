/*
 * Converts channels, posts, replies and reaction results between JSON objects and records, and
 * arranges replies into display rows. Small helpers read one member each and throw JsonTypeError
 * when a required value is absent or a value is malformed, so a caller gets a whole record or an
 * exception, not a half-filled one. Times go through parseTime and timeText, which hold them in
 * UTC and give the common text form a quick path. The writers use the member names the readers
 * expect, so a renamed or added member has to change on both sides.
 */
#include "features/community/data/social_records.h"

#include "core/network/api_object_call.h"

#include <QJsonArray>

namespace {
// Does not return, which lets callers dereference an optional right after the check. Both
// arguments are filled in by one arg() call, so a key that itself contains "%2" is not substituted
// again.
[[noreturn]] void fail(const QString &key, const char *what)
{
    throw JsonTypeError(QStringLiteral("social record: \"%1\" %2").arg(key, QLatin1String(what)).toStdString());
}

// Only absence is refused; an empty text passes as a value.
QString requiredString(const QJsonObject &o, const QString &key)
{
    const std::optional<QString> v = JsonRead::string(o, key);
    if (!v)
        fail(key, "is missing");
    return *v;
}

// JSON numbers arrive as doubles, so a fraction is cut off instead of refused: 3.9 gives 3 and
// -3.9 gives -3.
std::optional<qint64> optionalInteger(const QJsonObject &o, const QString &key)
{
    const std::optional<double> v = JsonRead::number(o, key);
    if (!v)
        return std::nullopt;
    return qint64(*v); // truncated toward zero
}

bool flag(const QJsonObject &o, const QString &key)
{
    JsonRead::expectType(o, key, QJsonValue::Bool);
    // Whatever passes the type check without being a boolean reads as false.
    return o.value(key).toBool(false);
}

// Folds empty text into none, so later code has one form of "no value" to test.
std::optional<QString> nonEmpty(const std::optional<QString> &v)
{
    return v && !v->isEmpty() ? v : std::nullopt;
}

// One entry that is not text refuses the whole list. Order and repeated entries are kept.
QStringList stringList(const QJsonObject &o, const QString &key)
{
    JsonRead::expectType(o, key, QJsonValue::Array);
    QStringList out;
    for (const QJsonValue &v : o.value(key).toArray()) {
        if (!v.isString())
            fail(key, "holds a value that is not text");
        out.append(v.toString());
    }
    return out;
}

// A single count that is not a number refuses the whole map; fractions are cut off as in
// optionalInteger.
QHash<QString, qint64> counts(const QJsonObject &o, const QString &key)
{
    JsonRead::expectType(o, key, QJsonValue::Object);
    QHash<QString, qint64> out;
    const QJsonObject map = o.value(key).toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isDouble())
            fail(key, "holds a count that is not a number");
        out.insert(it.key(), qint64(it.value().toDouble()));
    }
    return out;
}

// The author's look is not a nested object: its six members sit beside those of the post or reply.
// Each may be absent by itself.
SocialAuthorLook authorOf(const QJsonObject &o)
{
    SocialAuthorLook a;
    a.rank = optionalInteger(o, QStringLiteral("author_rank"));
    a.level = optionalInteger(o, QStringLiteral("author_level"));
    a.title = optionalInteger(o, QStringLiteral("author_title"));
    a.effect = JsonRead::string(o, QStringLiteral("author_effect"));
    a.frame = JsonRead::string(o, QStringLiteral("author_frame"));
    a.avatar = JsonRead::string(o, QStringLiteral("author_avatar"));
    return a;
}

template <class T>
QJsonValue orNull(const std::optional<T> &v)
{
    if (!v)
        return QJsonValue(QJsonValue::Null);
    // The branch must be chosen at compile time: QJsonValue cannot be built from a QDateTime, so
    // an ordinary if would not compile for times.
    if constexpr (std::is_same_v<T, QDateTime>)
        return SocialRecords::timeText(*v);
    else
        return QJsonValue(*v);
}

QJsonObject countsJson(const QHash<QString, qint64> &counts)
{
    QJsonObject out;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Milliseconds since the epoch of exactly "YYYY-MM-DDTHH:MM:SS.mmmZ" with a real date and time; none for any
// other text (which QDateTime's parser then reads).
char16_t unitOf(QChar c)
{
    return c.unicode();
}
// The step through unsigned char stops sign extension where char is signed: byte 0xC3 becomes
// 0x00C3 and not 0xFFC3, so non-ASCII bytes compare as what they are.
template <class Byte>
char16_t unitOf(Byte c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// A template over the character type, so the same check runs on 8-bit and 16-bit text without
// converting it first.
template <class Char>
std::optional<qint64> canonicalUtcMsecs(const Char *text, qsizetype n)
{
    const auto at = [text](int i) { return unitOf(text[i]); };
    // The length is tested first, which keeps the fixed positions read after it inside the text.
    if (n != 24 || at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':' ||
        at(19) != u'.' || at(23) != u'Z')
        return std::nullopt;
    // Reads a fixed number of ASCII digits, so signs and blanks are refused. "2024" builds up as
    // 2, 20, 202, 2024. After a false return the output holds a partial number and must not be
    // used.
    const auto digits = [&at](int from, int count, int &out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = at(i);
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + int(c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, s, ms;
    if (!digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !digits(11, 2, h) || !digits(14, 2, mi) ||
        !digits(17, 2, s) || !digits(20, 3, ms))
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not, so 1900-02-29 fails the day
    // check below.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Year 0 does not exist for QDate; its texts go to QDateTime's parser, which refuses them.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Days from 1970-01-01 of a proleptic Gregorian date (years counted from March).
    const int yy = mo <= 2 ? y - 1 : y;
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    // Day within the March-based year, from 0. The fraction yields the days before each month:
    // April is month 1 and gives 155 / 5 = 31, May is month 2 and gives 308 / 5 = 61.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
    // Check with 1970-01-01: era 4, year 369 of the era, day 306, so doe is 135080 and 584388 +
    // 135080 - 719468 = 0.
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    // The sum stays 64-bit because days is qint64; an int would overflow. For
    // 1970-01-02T01:02:03.004Z it is 1 day, 25 hours, 1502 minutes, then 90120000 + 3000 + 4 =
    // 90123004.
    return ((days * 24 + h) * 60 + mi) * 60000 + qint64(s) * 1000 + ms;
}

// A missing or unknown type becomes "text", so the rest of the code sees only the four known
// values. The unknown name is not kept, and writing the channel back stores "text".
QString channelTypeOf(const QJsonObject &o)
{
    static const QStringList known{QStringLiteral("text"), QStringLiteral("announcement"),
                                   QStringLiteral("novel-tagged"), QStringLiteral("read-only")};
    const std::optional<QString> type = JsonRead::string(o, QStringLiteral("type"));
    return type && known.contains(*type) ? *type : QStringLiteral("text");
}
} // namespace

namespace SocialRecords {

// Converting to UTC first gives the ending "Z" and three millisecond digits, the very form
// canonicalUtcMsecs recognises, so times written here are read back by the quick path.
QString timeText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> parseTime(QAnyStringView text)
{
    // visit passes the view on in its own encoding, so the usual case needs no QString.
    const std::optional<qint64> msecs = text.visit([](auto view) { return canonicalUtcMsecs(view.data(), view.size()); });
    if (msecs)
        return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    // Takes the forms the quick path declines, such as an offset: "2024-05-01T12:00:00+02:00"
    // becomes 10:00 UTC. Qt reads a text without a zone as local time, and the result is then
    // converted.
    const QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

// Absent and unreadable are different outcomes: no text gives none, while text that is not a time
// throws.
std::optional<QDateTime> optionalTime(const QJsonObject &o, const QString &key)
{
    const std::optional<QString> text = JsonRead::string(o, key);
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> t = parseTime(*text);
    if (!t)
        fail(key, "is not a time");
    return t;
}

QDateTime requiredTime(const QJsonObject &o, const QString &key)
{
    const std::optional<QDateTime> t = optionalTime(o, key);
    // An unreadable time has already thrown inside optionalTime, so none can only mean that the
    // member is missing.
    if (!t)
        fail(key, "is missing");
    return *t;
}

// A channel needs id, slug, name and both record times. A missing position becomes 0.
SocialChannel channelFromJson(const QJsonObject &o)
{
    SocialChannel c;
    c.id = requiredString(o, QStringLiteral("id"));
    c.slug = requiredString(o, QStringLiteral("slug"));
    c.name = requiredString(o, QStringLiteral("name"));
    c.description = JsonRead::string(o, QStringLiteral("description"));
    c.type = channelTypeOf(o);
    c.novelKey = JsonRead::string(o, QStringLiteral("novel_key"));
    c.position = optionalInteger(o, QStringLiteral("position")).value_or(0);
    c.isLocked = flag(o, QStringLiteral("is_locked"));
    c.archived = flag(o, QStringLiteral("is_archived"));
    c.lastActivityAt = optionalTime(o, QStringLiteral("last_activity_at"));
    c.createdAt = requiredTime(o, QStringLiteral("created_at"));
    c.updatedAt = requiredTime(o, QStringLiteral("updated_at"));
    return c;
}

// Optional members are written as null and not left out, so a stored channel has the same twelve
// members whatever it holds.
QJsonObject channelToJson(const SocialChannel &c)
{
    return QJsonObject{{QStringLiteral("id"), c.id},
                       {QStringLiteral("slug"), c.slug},
                       {QStringLiteral("name"), c.name},
                       {QStringLiteral("description"), orNull(c.description)},
                       {QStringLiteral("type"), c.type},
                       {QStringLiteral("novel_key"), orNull(c.novelKey)},
                       {QStringLiteral("position"), c.position},
                       {QStringLiteral("is_locked"), c.isLocked},
                       {QStringLiteral("is_archived"), c.archived},
                       {QStringLiteral("last_activity_at"), orNull(c.lastActivityAt)},
                       {QStringLiteral("created_at"), timeText(c.createdAt)},
                       {QStringLiteral("updated_at"), timeText(c.updatedAt)}};
}

SocialPost postFromJson(const QJsonObject &o, std::optional<bool> overrideMine)
{
    SocialPost p;
    p.id = requiredString(o, QStringLiteral("id"));
    p.channelId = requiredString(o, QStringLiteral("channel_id"));
    p.userId = JsonRead::string(o, QStringLiteral("user_id")).value_or(QString());
    p.nickname = JsonRead::string(o, QStringLiteral("nickname")).value_or(QString());
    p.avatarEmoji = JsonRead::string(o, QStringLiteral("avatar_emoji")).value_or(QString());
    p.isAdminPost = flag(o, QStringLiteral("is_admin_post"));
    // An empty title is the same as no title, and postToJson then writes it as null.
    p.title = nonEmpty(JsonRead::string(o, QStringLiteral("title")));
    p.body = JsonRead::string(o, QStringLiteral("body")).value_or(QString());
    p.isPinned = flag(o, QStringLiteral("is_pinned"));
    p.pinnedAt = optionalTime(o, QStringLiteral("pinned_at"));
    p.replyCount = optionalInteger(o, QStringLiteral("reply_count")).value_or(0);
    p.lastReplyAt = optionalTime(o, QStringLiteral("last_reply_at"));
    p.createdAt = requiredTime(o, QStringLiteral("created_at"));
    p.updatedAt = requiredTime(o, QStringLiteral("updated_at"));
    // The argument of value_or is evaluated even when an override is given, so a "mine" of the
    // wrong type is refused in both cases.
    p.mine = overrideMine.value_or(flag(o, QStringLiteral("mine")));
    p.myReactions = stringList(o, QStringLiteral("my_reactions"));
    p.reactions = counts(o, QStringLiteral("reactions"));
    p.author = authorOf(o);
    return p;
}

// Uses the flat author names that authorOf reads. A member added here also needs a place in the
// order list of SocialCacheStore::write.
QJsonObject postToJson(const SocialPost &p)
{
    return QJsonObject{{QStringLiteral("id"), p.id},
                       {QStringLiteral("channel_id"), p.channelId},
                       {QStringLiteral("user_id"), p.userId},
                       {QStringLiteral("nickname"), p.nickname},
                       {QStringLiteral("avatar_emoji"), p.avatarEmoji},
                       {QStringLiteral("is_admin_post"), p.isAdminPost},
                       {QStringLiteral("title"), orNull(p.title)},
                       {QStringLiteral("body"), p.body},
                       {QStringLiteral("is_pinned"), p.isPinned},
                       {QStringLiteral("pinned_at"), orNull(p.pinnedAt)},
                       {QStringLiteral("reply_count"), p.replyCount},
                       {QStringLiteral("last_reply_at"), orNull(p.lastReplyAt)},
                       {QStringLiteral("created_at"), timeText(p.createdAt)},
                       {QStringLiteral("updated_at"), timeText(p.updatedAt)},
                       {QStringLiteral("mine"), p.mine},
                       {QStringLiteral("my_reactions"), QJsonArray::fromStringList(p.myReactions)},
                       {QStringLiteral("reactions"), countsJson(p.reactions)},
                       {QStringLiteral("author_rank"), orNull(p.author.rank)},
                       {QStringLiteral("author_level"), orNull(p.author.level)},
                       {QStringLiteral("author_title"), orNull(p.author.title)},
                       {QStringLiteral("author_effect"), orNull(p.author.effect)},
                       {QStringLiteral("author_frame"), orNull(p.author.frame)},
                       {QStringLiteral("author_avatar"), orNull(p.author.avatar)}};
}

SocialReply replyFromJson(const QJsonObject &o, std::optional<bool> overrideMine)
{
    SocialReply r;
    r.id = requiredString(o, QStringLiteral("id"));
    // Besides its own id a reply must name its post; the channel, unlike for a post, may be
    // missing and is then empty.
    r.postId = requiredString(o, QStringLiteral("post_id"));
    r.channelId = JsonRead::string(o, QStringLiteral("channel_id")).value_or(QString());
    r.userId = JsonRead::string(o, QStringLiteral("user_id")).value_or(QString());
    r.nickname = JsonRead::string(o, QStringLiteral("nickname")).value_or(QString());
    r.avatarEmoji = JsonRead::string(o, QStringLiteral("avatar_emoji")).value_or(QString());
    r.isAdminPost = flag(o, QStringLiteral("is_admin_post"));
    r.body = JsonRead::string(o, QStringLiteral("body")).value_or(QString());
    r.createdAt = requiredTime(o, QStringLiteral("created_at"));
    r.updatedAt = requiredTime(o, QStringLiteral("updated_at"));
    r.mine = overrideMine.value_or(flag(o, QStringLiteral("mine")));
    r.myReactions = stringList(o, QStringLiteral("my_reactions"));
    r.reactions = counts(o, QStringLiteral("reactions"));
    r.author = authorOf(o);
    r.replyToEffect = JsonRead::string(o, QStringLiteral("reply_to_effect"));
    const QJsonValue parent = o.value(QStringLiteral("parent_reply_id"));
    // Missing and null both leave parentReplyId unset, and threadReplies then puts the reply at
    // the top level.
    if (!parent.isUndefined() && !parent.isNull())
        r.parentReplyId = JsonRead::textOf(parent);
    // An empty nickname becomes none, so no row ends up with a blank mention.
    r.replyToNickname = nonEmpty(JsonRead::string(o, QStringLiteral("reply_to_nickname")));
    return r;
}

QList<SocialChannel> channelListFromJson(const QJsonObject &o)
{
    // The lambda supplies the default of the reader's second parameter where there is one, which a
    // plain function pointer would not carry. An exception for one item is not caught here.
    return JsonRead::objectsOf(o, QStringLiteral("items"), [](const QJsonObject &item) { return channelFromJson(item); });
}

SocialPostsPage postsPageFromJson(const QJsonObject &o)
{
    return SocialPostsPage{JsonRead::objectsOf(o, QStringLiteral("items"), [](const QJsonObject &item) { return postFromJson(item); }),
                           optionalTime(o, QStringLiteral("next_before"))};
}

SocialRepliesPage repliesPageFromJson(const QJsonObject &o)
{
    // Replies carry their cursor in "next_after", whereas posts use "next_before".
    return SocialRepliesPage{JsonRead::objectsOf(o, QStringLiteral("items"), [](const QJsonObject &item) { return replyFromJson(item); }),
                             optionalTime(o, QStringLiteral("next_after"))};
}

SocialReactionResult reactionResultFromJson(const QJsonObject &o)
{
    // Called only for its check: a result that names no emoji is refused, and the value itself is
    // not kept.
    requiredString(o, QStringLiteral("emoji"));
    SocialReactionResult r;
    r.added = flag(o, QStringLiteral("added"));
    r.counts = counts(o, QStringLiteral("counts"));
    return r;
}

} // namespace SocialRecords

// Gives a flat list of rows in which a top-level reply is followed by its direct children, both in
// input order. The lists in between hold pointers into the caller's replies, which is fine because
// the rows copy the records before returning.
QList<ThreadedReply> threadReplies(const QList<SocialReply> &replies, const QSet<QString> &blockedUserIds)
{
    QList<const SocialReply *> visible;
    QSet<QString> visibleIds;
    for (const SocialReply &r : replies) {
        // Blocked users' replies are left out before their ids are collected, so a visible answer
        // to a blocked reply finds no parent and moves to the top level.
        if (blockedUserIds.contains(r.userId))
            continue;
        visible.append(&r);
        visibleIds.insert(r.id);
    }
    QList<const SocialReply *> top;
    QHash<QString, QList<const SocialReply *>> children;
    // A second pass, because a child may come before its parent in the input and the set of
    // visible ids must be complete to place it.
    for (const SocialReply *r : visible) {
        if (r->parentReplyId && visibleIds.contains(*r->parentReplyId))
            children[*r->parentReplyId].append(r);
        else
            top.append(r);
    }
    QList<ThreadedReply> rows;
    for (const SocialReply *t : top) {
        rows.append(ThreadedReply{std::nullopt, false, *t});
        for (const SocialReply *c : children.value(t->id)) {
            std::optional<QString> mention = c->replyToNickname;
            // The indentation already shows whom a child answers, so a mention of the top reply's
            // own author is dropped. Under a reply by "Ann", a child answering "Ann" shows no
            // mention, while one answering "Bob" keeps it.
            if (mention && *mention == t->nickname)
                mention.reset();
            rows.append(ThreadedReply{mention, true, *c});
        }
    }
    return rows;
}
