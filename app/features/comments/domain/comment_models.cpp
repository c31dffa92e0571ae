/*
 * Reads the comment service's JSON into value types and computes reaction changes without a
 * request. Small helpers read one key each and throw CommentFormatError on a wrong type; the
 * records' fromJson methods are built from them, and the pages' from the records', so one
 * unreadable record fails its whole page. Reactions are read leniently instead: entries of the
 * wrong type are skipped. Times keep microseconds, so a cursor read from one page can be sent back
 * unchanged in value for the next.
 */
#include "features/comments/domain/comment_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace {
// Being [[noreturn]], it lets callers use a value right after their check. The key is named in the
// message, as in: comment record: "id" must be a string.
[[noreturn]] void fail(const char *key, const char *what)
{
    throw CommentFormatError(std::string("comment record: \"") + key + "\" " + what);
}

QString requiredString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent key reads as Undefined, so it fails here just like null or a number. An empty
    // string passes.
    if (!v.isString())
        fail(key, "must be a string");
    return v.toString();
}

// A string key: a string, or null/absent (none); any other type makes the record unreadable.
std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        fail(key, "must be a string");
    return v.toString();
}

std::optional<qint64> optionalInt(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, "must be a number");
    // Cuts towards zero: 4.9 gives 4 and -4.9 gives -4. The value passes through a double, which
    // is exact for whole numbers up to 2^53.
    return qint64(std::trunc(v.toDouble()));
}

qint64 requiredInt(const QJsonObject &o, const char *key)
{
    // A wrong type already fails inside optionalInt; only null or absent gets as far as "is
    // required".
    const auto v = optionalInt(o, key);
    if (!v)
        fail(key, "is required");
    return *v;
}

CommentTime requiredTime(const QJsonObject &o, const char *key)
{
    const auto t = CommentTime::parse(requiredString(o, key));
    if (!t)
        fail(key, "is not a time");
    return *t;
}

std::optional<CommentTime> optionalTime(const QJsonObject &o, const char *key)
{
    const auto text = optionalString(o, key);
    if (!text)
        return std::nullopt;
    const auto t = CommentTime::parse(*text);
    // Text that is present must parse: an empty string is an error, not "no time".
    if (!t)
        fail(key, "is not a time");
    return t;
}

// Any JSON value in its text form; `missing` for absent (and null).
QString textForm(const QJsonValue &v, const QString &missing)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are printed digit by digit, since QString::number(double) keeps six
        // significant digits: 12345678 would become "1.23457e+07". The bound keeps the cast within
        // the range where doubles hold whole numbers exactly.
        return d == std::trunc(d) && std::abs(d) < 9e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return missing;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
}
} // namespace

std::optional<CommentTime> CommentTime::parse(const QString &text)
{
    // Seconds are required, while the fraction and the zone are optional. A date alone does not
    // match. Static, so the pattern is built once.
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:[.,](\d+))?(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only the number of digits; month 13, 30 February or second 60 is turned
    // away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Pads or cuts the fraction to six digits before reading it as microseconds: "5" becomes
    // "500000", and "1234567" becomes "123456", without rounding.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int micros = fraction.toInt();
    const QString zone = m.captured(8);
    QDateTime at;
    // A time without a zone is taken as the device's local time, so the same text can mean
    // different moments on different devices.
    if (zone.isEmpty()) {
        at = QDateTime(date, time, Qt::LocalTime).toUTC();
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        at = QDateTime(date, time, Qt::UTC);
    } else {
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        // The sign is dropped with the first character and applied at the end. "+05:30" gives
        // digits "0530" and 5 * 3600 + 30 * 60 = 19800 seconds; "-03" has no minutes, which read
        // as 0, and gives -10800.
        const int offset = (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
        at = QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    }
    if (!at.isValid())
        return std::nullopt;
    // QDateTime stops at milliseconds, so the rest is kept beside it: 123456 micros become 123 ms
    // plus 456 in extraMicros.
    return CommentTime{at.addMSecs(micros / 1000), micros % 1000};
}

QString CommentTime::toWire() const
{
    const QDateTime u = utc.toUTC();
    QString out = u.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The digits follow the milliseconds directly, making a six-digit fraction: ".123" and 456
    // give ".123456". The padding matters: 7 must be written "007", or the value would change.
    if (extraMicros != 0)
        out += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return out + QLatin1Char('Z');
}

ReactionCounts parseReactionCounts(const QJsonValue &value)
{
    ReactionCounts out;
    // An absent or malformed map means no reactions; it does not make the record unreadable.
    if (!value.isObject())
        return out;
    const QJsonObject o = value.toObject();
    // QJsonObject sorts its keys; the wire order is not kept by Qt's reader, so the sorted order stands in.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.value().isDouble())
            out.append({it.key(), qint64(std::trunc(it.value().toDouble()))});
    }
    return out;
}

QStringList parseMyReactions(const QJsonValue &value)
{
    QStringList out;
    // toArray() gives an empty array for anything else, so an absent key yields an empty list.
    for (const QJsonValue &v : value.toArray()) {
        if (v.isString())
            out.append(v.toString());
    }
    return out;
}

qint64 reactionCount(const ReactionCounts &counts, const QString &emoji)
{
    for (const auto &entry : counts) {
        if (entry.first == emoji)
            return entry.second;
    }
    // An emoji not in the list counts as 0, which toggleReactionLocally relies on for a first
    // reaction.
    return 0;
}

ReactionToggleResult ReactionToggleResult::fromJson(const QJsonObject &object)
{
    // Called only for its check: the answer must name an emoji, but the result does not carry it.
    requiredString(object, "emoji");
    const QJsonValue added = object.value(QStringLiteral("added"));
    // A missing or non-boolean "added" reads as false.
    return ReactionToggleResult{added.isBool() && added.toBool(), parseReactionCounts(object.value(QStringLiteral("counts")))};
}

namespace {
bool mineOf(const QJsonObject &o, std::optional<bool> overrideMine)
{
    // With an override the key is not even looked at, so a malformed "mine" cannot fail the
    // record.
    if (overrideMine)
        return *overrideMine;
    const QJsonValue v = o.value(QStringLiteral("mine"));
    if (v.isNull() || v.isUndefined())
        return false;
    if (!v.isBool())
        fail("mine", "must be a boolean");
    return v.toBool();
}
} // namespace

Comment Comment::fromJson(const QJsonObject &o, std::optional<bool> overrideMine)
{
    Comment c;
    c.id = requiredString(o, "id");
    c.novelKey = requiredString(o, "novel_key");
    // The wire counts chapters from 1: chapter 1 is stored as index 0.
    c.chapterIndex = requiredInt(o, "chapter_index") - 1;
    c.comment = optionalString(o, "comment");
    c.rating = optionalInt(o, "rating");
    // For the nickname and the emoji, null and absent become an empty string; the optional fields
    // around them keep "none" apart from "empty".
    c.nickname = optionalString(o, "nickname").value_or(QString());
    c.avatarEmoji = optionalString(o, "avatar_emoji").value_or(QString());
    c.novelTitle = optionalString(o, "novel_title");
    c.coverUrl = optionalString(o, "cover_url");
    c.createdAt = requiredTime(o, "created_at");
    c.mine = mineOf(o, overrideMine);
    c.authorRank = optionalInt(o, "author_rank");
    c.authorLevel = optionalInt(o, "author_level");
    c.authorTitle = optionalInt(o, "author_title");
    c.authorEffect = optionalString(o, "author_effect");
    c.authorFrame = optionalString(o, "author_frame");
    c.authorAvatar = optionalString(o, "author_avatar");
    // The id may come as a string or a number; textForm makes both a string, and a missing one is
    // empty.
    c.userId = textForm(o.value(QStringLiteral("user_id")), QString());
    c.replyCount = optionalInt(o, "reply_count");
    c.reactions = parseReactionCounts(o.value(QStringLiteral("reactions")));
    c.myReactions = parseMyReactions(o.value(QStringLiteral("my_reactions")));
    return c;
}

Comment Comment::withAuthorEffect(const std::optional<QString> &effect, const std::optional<QString> &avatar,
                                  const std::optional<QString> &frame) const
{
    Comment c = *this;
    // Set even when it is nullopt, which clears the effect. The avatar and the frame below are
    // replaced only when given.
    c.authorEffect = effect;
    if (avatar)
        c.authorAvatar = avatar;
    if (frame)
        c.authorFrame = frame;
    return c;
}

CommentReply CommentReply::fromJson(const QJsonObject &o, std::optional<bool> overrideMine)
{
    CommentReply r;
    // More lenient than Comment's id: numbers are accepted, and a missing id becomes the text
    // "null" instead of failing.
    r.id = textForm(o.value(QStringLiteral("id")), QStringLiteral("null"));
    r.commentId = textForm(o.value(QStringLiteral("comment_id")), QStringLiteral("null"));
    r.userId = textForm(o.value(QStringLiteral("user_id")), QString());
    r.nickname = optionalString(o, "nickname").value_or(QString());
    r.avatarEmoji = optionalString(o, "avatar_emoji").value_or(QString());
    r.replyToNickname = optionalString(o, "reply_to_nickname");
    // An empty name is stored as none, so callers need to test only whether there is a value.
    if (r.replyToNickname && r.replyToNickname->isEmpty())
        r.replyToNickname.reset();
    r.body = optionalString(o, "body").value_or(QString());
    r.createdAt = requiredTime(o, "created_at");
    r.mine = mineOf(o, overrideMine);
    r.reactions = parseReactionCounts(o.value(QStringLiteral("reactions")));
    r.myReactions = parseMyReactions(o.value(QStringLiteral("my_reactions")));
    r.authorRank = optionalInt(o, "author_rank");
    r.authorLevel = optionalInt(o, "author_level");
    r.authorTitle = optionalInt(o, "author_title");
    r.authorEffect = optionalString(o, "author_effect");
    r.authorFrame = optionalString(o, "author_frame");
    r.authorAvatar = optionalString(o, "author_avatar");
    r.replyToEffect = optionalString(o, "reply_to_effect");
    return r;
}

namespace {
QJsonArray itemsOf(const QJsonObject &o)
{
    const QJsonValue v = o.value(QStringLiteral("items"));
    // A page without "items" is an empty page; a value of another type is an error.
    if (v.isNull() || v.isUndefined())
        return {};
    if (!v.isArray())
        fail("items", "must be a list");
    return v.toArray();
}

QJsonObject element(const QJsonValue &v)
{
    if (!v.isObject())
        fail("items", "must hold objects");
    return v.toObject();
}
} // namespace

CommentPage CommentPage::fromJson(const QJsonObject &object)
{
    CommentPage page;
    for (const QJsonValue &v : itemsOf(object))
        page.items.append(Comment::fromJson(element(v)));
    // Stays empty when the key is absent or null. The value fits the `before` argument of
    // CommentsRepository::list.
    page.nextBefore = optionalTime(object, "next_before");
    return page;
}

CommentRepliesPage CommentRepliesPage::fromJson(const QJsonObject &object)
{
    CommentRepliesPage page;
    for (const QJsonValue &v : itemsOf(object))
        page.items.append(CommentReply::fromJson(element(v)));
    page.nextAfter = optionalTime(object, "next_after");
    return page;
}

CommentReplyActivity CommentReplyActivity::fromJson(const QJsonObject &object)
{
    CommentReplyActivity a;
    // The reply's keys and the novel's keys lie side by side in one object, so the whole object is
    // passed on.
    a.reply = CommentReply::fromJson(object);
    a.novelKey = requiredString(object, "novel_key");
    // Checked but not stored: an activity without a numeric chapter index is unreadable.
    requiredInt(object, "chapter_index");
    a.novelTitle = optionalString(object, "novel_title");
    return a;
}

CommentReplyActivityPage CommentReplyActivityPage::fromJson(const QJsonObject &object)
{
    CommentReplyActivityPage page;
    for (const QJsonValue &v : itemsOf(object))
        page.items.append(CommentReplyActivity::fromJson(element(v)));
    optionalTime(object, "next_after"); // checked, not kept
    return page;
}

// Works out the counts and the user's own reactions after a tap, leaving both inputs untouched.
// With counts a:1, b:2 and mine [a], toggling "a" gives b:2 and an empty list. Toggling it again
// gives b:2, a:1, so an emoji that dropped out returns at the end.
QPair<ReactionCounts, QStringList> toggleReactionLocally(const ReactionCounts &counts, const QStringList &mine,
                                                         const QString &emoji)
{
    // The user's own list alone decides the direction; the counts are not consulted.
    const bool had = mine.contains(emoji);
    QStringList nextMine;
    if (had) {
        for (const QString &e : mine) {
            if (e != emoji)
                nextMine.append(e);
        }
    } else {
        nextMine = mine;
        nextMine.append(emoji);
    }
    // Can reach 0, or -1 when the emoji is in `mine` but has no count. Both cases leave it out of
    // the result.
    const qint64 n = reactionCount(counts, emoji) + (had ? -1 : 1);
    ReactionCounts next;
    bool placed = false;
    for (const auto &entry : counts) {
        // Other entries are copied in order, and a changed count keeps its place, so the reactions
        // do not jump around.
        if (entry.first != emoji) {
            next.append(entry);
        } else if (n > 0) {
            next.append({emoji, n});
            placed = true;
        }
    }
    // Reached with an emoji that had no entry yet.
    if (n > 0 && !placed)
        next.append({emoji, n});
    return {next, nextMine};
}

// Sets the emoji to a known state instead of flipping it, so applying the same `added` value twice
// gives the same list. That makes it fit for a ReactionToggleResult, even after a local toggle has
// already changed the list.
QStringList settleMyReactions(const QStringList &mine, const QString &emoji, bool added)
{
    if (!added) {
        QStringList out;
        for (const QString &e : mine) {
            if (e != emoji)
                out.append(e);
        }
        return out;
    }
    // Returning the list as it is avoids a duplicate entry.
    if (mine.contains(emoji))
        return mine;
    QStringList out = mine;
    out.append(emoji);
    return out;
}
