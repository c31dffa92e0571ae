/*
 * Turns the circles service's JSON answers into the circle value types, and modes, words and
 * failures into wire strings or user text. The small readers at the top set the tolerance: a
 * missing or null key gives a default or none, while a present value of another JSON type throws
 * CircleFormatError and so fails the whole answer. Ids and a book's reader count have no default
 * and must be there. Unknown enum strings and unreadable times do not throw; they take a fallback.
 * The fromJson methods combine these readers and nest: details and previews read their summary
 * from the same object that holds their own keys.
 */
#include "features/circles/domain/circle_models.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "l10n/gen/keys/circles.h"

#include <QJsonArray>
#include <cmath>

namespace {
// Never returns, so a reader can call it as a plain statement and treat the type as proven on the
// next line.
[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    throw CircleFormatError(QStringLiteral("circle answer: \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}

// QJsonObject::value gives Undefined for a missing key and Null for an explicit null; the readers
// must treat both alike.
bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// Fractions are cut toward zero, not rounded: 3.9 gives 3 and -3.9 gives -3. The fallback is used
// for an absent key only, never to cover a bad value.
qint64 intOf(const QJsonObject &o, const QString &key, qint64 fallback)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return fallback;
    if (!v.isDouble())
        wrongType(key, "a number");
    const double d = std::trunc(v.toDouble());
    // Must come before the cast, because converting a double that does not fit qint64 is undefined
    // behaviour. The limit lies just under 2^53, about 9.007e15, up to which a double holds whole
    // numbers exactly. NaN would pass the comparison, hence the separate finite test.
    if (!std::isfinite(d) || std::abs(d) > 9.0e15)
        wrongType(key, "a whole number in range");
    return qint64(d);
}

// Keeps an empty string as a value, distinct from none.
std::optional<QString> optString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key, "text");
    return v.toString();
}

QString stringOf(const QJsonObject &o, const QString &key)
{
    return optString(o, key).value_or(QString());
}

// Only absence fails here; an empty string is accepted.
QString requiredString(const QJsonObject &o, const QString &key)
{
    const std::optional<QString> s = optString(o, key);
    if (!s)
        throw CircleFormatError(QStringLiteral("circle answer: \"%1\" is missing").arg(key).toStdString());
    return *s;
}

bool boolOf(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return false;
    if (!v.isBool())
        wrongType(key, "a boolean");
    return v.toBool();
}

// An absent list reads as empty, so callers loop zero times and need no check of their own.
QJsonArray listOf(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return {};
    if (!v.isArray())
        wrongType(key, "a list");
    return v.toArray();
}

// Calls f as it goes, so f may already have run for earlier items when a later one throws. Callers
// collect into locals, which the exception discards.
template <class F>
void eachObject(const QJsonObject &o, const QString &key, F &&f)
{
    for (const QJsonValue &item : listOf(o, key)) {
        if (!item.isObject())
            wrongType(key, "a list of objects");
        f(item.toObject());
    }
}

// For {"warm": 2.7, "wave": 1} the result is the single pair Warm and 2: the count is cut to a
// whole number and the unknown word is skipped.
LampWordCounts wordCounts(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return {};
    if (!v.isObject())
        wrongType(key, "an object");
    const QJsonObject map = v.toObject();
    LampWordCounts out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Tested before the word is looked up, so a count that is not a number fails the answer
        // even under an unknown word.
        if (!it.value().isDouble())
            wrongType(key + QLatin1Char('.') + it.key(), "a number");
        if (const std::optional<LampWord> word = lampWordOf(it.key()))
            out.append({*word, qint64(std::trunc(it.value().toDouble()))});
    }
    return out;
}

// Two kinds of bad input differ here: a value that is not text throws, while text that is no ISO
// time counts as no time. A time with an offset is converted, so 20:00 with a trailing Z becomes
// 22:00 where local time is two hours ahead of UTC.
std::optional<QDateTime> timeOf(const QJsonObject &o, const QString &key)
{
    const std::optional<QString> text = optString(o, key);
    if (!text)
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

// Shared by the preview, which keeps the books, and the detail, which runs it only so that a
// malformed list throws.
QList<CircleBook> nightstandOf(const QJsonObject &o)
{
    QList<CircleBook> out;
    eachObject(o, QStringLiteral("nightstand"), [&](const QJsonObject &e) { out.append(CircleBook::fromJson(e)); });
    return out;
}

// Each table must keep the order of its enum, since the enum value is the index in one direction
// and the index is cast to the enum in the other. "request" sits at index 1, the value of
// CircleMode::Request. A new enumerator needs its string at the same position.
const char *const kModeWires[] = {"private", "request", "open"};
const char *const kRoleWires[] = {"owner", "mod", "member"};
const char *const kWordWires[] = {"warm", "same_book", "keep_going", "good_night"};

// N comes from the array itself, so the loop follows the table when it grows. No string and an
// unmatched string both give -1, which each caller turns into its own fallback.
template <size_t N>
int wireIndex(const char *const (&wires)[N], const std::optional<QString> &wire)
{
    if (!wire)
        return -1;
    for (size_t i = 0; i < N; ++i)
        if (*wire == QLatin1String(wires[i]))
            return int(i);
    return -1;
}
} // namespace

QString circleModeWire(CircleMode mode)
{
    return QLatin1String(kModeWires[int(mode)]);
}

// "open" is found at index 2 and becomes CircleMode::Open. Falling back to Request means that an
// unknown mode is never taken for one that can be joined at once.
CircleMode circleModeOf(const std::optional<QString> &wire)
{
    const int i = wireIndex(kModeWires, wire);
    return i < 0 ? CircleMode::Request : CircleMode(i);
}

QString circleRoleWire(CircleRole role)
{
    return QLatin1String(kRoleWires[int(role)]);
}

// None and an unknown role look the same to the caller: a summary keeps the empty value, a member
// falls back to CircleRole::Member.
std::optional<CircleRole> circleRoleOf(const std::optional<QString> &wire)
{
    const int i = wireIndex(kRoleWires, wire);
    return i < 0 ? std::nullopt : std::optional<CircleRole>(CircleRole(i));
}

QString lampWordWire(LampWord word)
{
    return QLatin1String(kWordWires[int(word)]);
}

std::optional<LampWord> lampWordOf(const std::optional<QString> &wire)
{
    const int i = wireIndex(kWordWires, wire);
    return i < 0 ? std::nullopt : std::optional<LampWord>(LampWord(i));
}

QList<LampWord> allLampWords()
{
    return {LampWord::Warm, LampWord::SameBook, LampWord::KeepGoing, LampWord::GoodNight};
}

// Only the id is required. The other defaults repeat those of the struct, so a sparse answer
// equals a default summary with an id; 50 has to be changed in both places.
CircleSummary CircleSummary::fromJson(const QJsonObject &o)
{
    CircleSummary s;
    s.id = requiredString(o, QStringLiteral("id"));
    s.name = stringOf(o, QStringLiteral("name"));
    s.about = stringOf(o, QStringLiteral("about"));
    s.mode = circleModeOf(optString(o, QStringLiteral("mode")));
    s.maxMembers = intOf(o, QStringLiteral("max_members"), 50);
    s.members = intOf(o, QStringLiteral("members"), 0);
    s.lit = intOf(o, QStringLiteral("lit"), 0);
    s.role = circleRoleOf(optString(o, QStringLiteral("role")));
    s.showTitle = boolOf(o, QStringLiteral("show_title"));
    s.requests = intOf(o, QStringLiteral("requests"), 0);
    optString(o, QStringLiteral("lang")); // checked, not kept
    return s;
}

// An unknown role becomes plain membership and an unknown reaction becomes none, so new strings
// from the service do not break the member list.
CircleMember CircleMember::fromJson(const QJsonObject &o)
{
    CircleMember m;
    m.userId = requiredString(o, QStringLiteral("user_id"));
    m.nickname = stringOf(o, QStringLiteral("nickname"));
    m.role = circleRoleOf(optString(o, QStringLiteral("role"))).value_or(CircleRole::Member);
    m.me = boolOf(o, QStringLiteral("me"));
    m.lit = boolOf(o, QStringLiteral("lit"));
    m.litAt = timeOf(o, QStringLiteral("lit_at"));
    m.country = optString(o, QStringLiteral("country"));
    m.title = optString(o, QStringLiteral("title"));
    m.line = optString(o, QStringLiteral("line"));
    m.lineId = optString(o, QStringLiteral("line_id"));
    m.reactions = wordCounts(o, QStringLiteral("reactions"));
    m.myReaction = lampWordOf(optString(o, QStringLiteral("my_reaction")));
    m.sparked = boolOf(o, QStringLiteral("sparked"));
    intOf(o, QStringLiteral("day_key"), 0); // checked, not kept
    return m;
}

CircleBook CircleBook::fromJson(const QJsonObject &o)
{
    // Reads the value directly instead of through intOf, because the count must be present: a
    // missing key is Undefined, fails isDouble and throws. The number itself is not kept.
    const QJsonValue readers = o.value(QStringLiteral("readers"));
    if (!readers.isDouble())
        wrongType(QStringLiteral("readers"), "a number");
    return CircleBook{stringOf(o, QStringLiteral("title"))};
}

// Gives a copy of the first member flagged as the user, so changing it leaves the list untouched.
std::optional<CircleMember> CircleDetail::me() const
{
    for (const CircleMember &m : members)
        if (m.me)
            return m;
    return std::nullopt;
}

CircleDetail CircleDetail::fromJson(const QJsonObject &o)
{
    CircleDetail d;
    d.circle = CircleSummary::fromJson(o);
    // "members" is the count that the summary reads from this same object; the people are under
    // "members_list".
    eachObject(o, QStringLiteral("members_list"), [&](const QJsonObject &e) { d.members.append(CircleMember::fromJson(e)); });
    d.sparksLeft = intOf(o, QStringLiteral("sparks_left"), 0);
    d.inviteCode = optString(o, QStringLiteral("invite_code"));
    nightstandOf(o); // checked, not kept
    return d;
}

CirclePreview CirclePreview::fromJson(const QJsonObject &o)
{
    CirclePreview p;
    p.circle = CircleSummary::fromJson(o);
    p.owner = stringOf(o, QStringLiteral("owner"));
    p.countries = intOf(o, QStringLiteral("countries"), 0);
    p.nightstand = nightstandOf(o);
    // A missing or unknown status matches no branch and leaves CircleStatus::None, the default.
    const std::optional<QString> status = optString(o, QStringLiteral("status"));
    if (status == QLatin1String("member"))
        p.status = CircleStatus::Member;
    else if (status == QLatin1String("requested"))
        p.status = CircleStatus::Requested;
    else if (status == QLatin1String("banned"))
        p.status = CircleStatus::Banned;
    eachObject(o, QStringLiteral("faces"), [&](const QJsonObject &e) {
        p.faces.append(CircleFace{optString(e, QStringLiteral("country")), boolOf(e, QStringLiteral("lit")),
                                  stringOf(e, QStringLiteral("nickname"))});
    });
    return p;
}

CircleRequest CircleRequest::fromJson(const QJsonObject &o)
{
    CircleRequest r;
    r.userId = requiredString(o, QStringLiteral("user_id"));
    r.nickname = stringOf(o, QStringLiteral("nickname"));
    r.circles = intOf(o, QStringLiteral("circles"), 0);
    r.note = optString(o, QStringLiteral("note"));
    optString(o, QStringLiteral("at")); // checked, not kept
    return r;
}

CircleInbox CircleInbox::fromJson(const QJsonObject &o)
{
    CircleInbox in;
    eachObject(o, QStringLiteral("sparks"), [&](const QJsonObject &e) {
        const std::optional<QDateTime> at = timeOf(e, QStringLiteral("at"));
        // A spark whose time is missing or unreadable is kept and stamped with the clock's present
        // time instead of being dropped.
        in.sparks.append(CircleSpark{at.value_or(AppScope::instance().clock().now()), stringOf(e, QStringLiteral("circle")),
                                     stringOf(e, QStringLiteral("from"))});
    });
    in.reactions = wordCounts(o, QStringLiteral("reactions"));
    // The items are plain strings, so eachObject, which demands objects, cannot be used.
    for (const QJsonValue &v : listOf(o, QStringLiteral("reactors"))) {
        if (!v.isString())
            wrongType(QStringLiteral("reactors"), "a list of text");
        in.reactors.append(v.toString());
    }
    // timeOf yields local time, so the value is turned back to UTC; the fallback is taken in UTC
    // too, and `now` has one time base either way.
    const std::optional<QDateTime> now = timeOf(o, QStringLiteral("now"));
    in.now = now ? now->toUTC() : AppScope::instance().clock().nowUtc();
    return in;
}

QList<CircleSummary> circleSummariesOf(const QJsonObject &o)
{
    QList<CircleSummary> out;
    eachObject(o, QStringLiteral("circles"), [&](const QJsonObject &e) { out.append(CircleSummary::fromJson(e)); });
    return out;
}

MyCircles MyCircles::fromJson(const QJsonObject &o)
{
    MyCircles mine;
    mine.circles = circleSummariesOf(o);
    mine.max = intOf(o, QStringLiteral("max"), 10);
    return mine;
}

// `max` matters only for "too_many_circles". A code not listed here gets the generic text, so the
// raw code is not shown to the user.
QString circleErrorTextForDetail(const QString &detail, qint64 max)
{
    if (detail == QLatin1String("circle_full"))
        return L10n::circlesErrorFull();
    if (detail == QLatin1String("too_many_circles"))
        return L10n::circlesErrorTooMany(max);
    if (detail == QLatin1String("bad_word"))
        return L10n::circlesErrorBadWord();
    if (detail == QLatin1String("banned"))
        return L10n::circlesBanned();
    if (detail == QLatin1String("no_sparks_left"))
        return L10n::circlesSparksLeft(0);
    return L10n::circlesErrorGeneric();
}

// Rethrowing is how the type behind an exception_ptr is recovered. Only CircleException carries a
// code; a CircleFormatError or a network failure ends in the generic text. The null test is needed
// because rethrowing a null pointer is undefined.
QString circleErrorText(std::exception_ptr failure, qint64 max)
{
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CircleException &e) {
            return circleErrorTextForDetail(e.detail(), max);
        } catch (...) {
        }
    }
    return L10n::circlesErrorGeneric();
}

// The last case breaks to the return after the switch, so the function gives a text on every path;
// lampWordLabel is built the same way.
QString circleModeLabel(CircleMode mode)
{
    switch (mode) {
    case CircleMode::Open:
        return L10n::circlesModeOpen();
    case CircleMode::Request:
        return L10n::circlesModeRequest();
    case CircleMode::Private:
        break;
    }
    return L10n::circlesModePrivate();
}

QString lampWordLabel(LampWord word)
{
    switch (word) {
    case LampWord::Warm:
        return L10n::circlesWordWarm();
    case LampWord::SameBook:
        return L10n::circlesWordSameBook();
    case LampWord::KeepGoing:
        return L10n::circlesWordKeepGoing();
    case LampWord::GoodNight:
        break;
    }
    return L10n::circlesWordGoodNight();
}

QUrl circleInviteLink(const QString &code)
{
    return QUrl(QStringLiteral("quillnest://circle/") + code);
}

