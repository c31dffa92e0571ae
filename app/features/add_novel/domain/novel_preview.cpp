/*
 * Turns an answer object into a NovelPreview and gives that value its copy, hash and text forms.
 * fromJson looks up its fields through firstPresent, mostly by way of text and integer, which
 * throw when the value found has the wrong type. The record is built in a local and returned after
 * the last field, so a throw leaves nothing half filled. hash folds in the same fields that the
 * defaulted equality compares, so equal previews hash alike; a new member has to be considered in
 * fromJson, hash and toString.
 */
#include "features/add_novel/domain/novel_preview.h"

#include "core/network/json_read.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// The first of `keys` whose value is present and not null.
std::optional<QJsonValue> firstPresent(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    // A null does not end the search: {"novel_key": null, "novelKey": "k"} gives "k". An empty
    // text or a 0 is present and does end it.
    for (const char *key : keys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return std::nullopt;
}

[[noreturn]] void typeError(const char *field, const char *expected)
{
    throw JsonTypeError(QStringLiteral("NovelPreview: \"%1\" is not %2").arg(QLatin1String(field), QLatin1String(expected)).toStdString());
}

std::optional<QString> text(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    const auto value = firstPresent(json, keys);
    if (!value)
        return std::nullopt;
    // The first present value is the one judged: a number under the first key throws even when a
    // later key holds a string. The message names the first key, whichever one was read.
    if (!value->isString())
        typeError(*keys.begin(), "a string");
    return value->toString();
}

std::optional<qint64> integer(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    const auto value = firstPresent(json, keys);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        typeError(*keys.begin(), "a number");
    // The fraction is cut toward zero: 12.9 gives 12 and -1.5 gives -1.
    const double number = std::trunc(value->toDouble());
    // Casting a double that does not fit into qint64 is undefined behaviour, so the limit stays a
    // little below 2^63 (about 9.22e18) and is tested before the cast.
    if (!std::isfinite(number) || std::fabs(number) > 9.2e18)
        typeError(*keys.begin(), "a 64-bit integer");
    return qint64(number);
}

QString listText(const QStringList &list)
{
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString optText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

NovelPreview NovelPreview::fromJson(const QJsonObject &json)
{
    NovelPreview p;
    p.m_novelKey = text(json, {"novel_key", "novelKey"}).value_or(QString());
    p.m_title = text(json, {"title"}).value_or(QString());
    p.m_author = text(json, {"author"}).value_or(QString());
    p.m_coverUrl = text(json, {"cover_url", "coverUrl"}).value_or(QString());
    p.m_chapterCount = integer(json, {"chapter_count", "chapterCount"}).value_or(0);
    p.m_sourceUrl = text(json, {"source_url", "sourceUrl", "sourceId"}).value_or(QString());
    p.m_cdnCoverUrl = text(json, {"cdn_cover_url", "cdnCoverUrl"});
    // An empty text becomes absent, so a caller needs to test for presence only.
    if (p.m_cdnCoverUrl && p.m_cdnCoverUrl->isEmpty())
        p.m_cdnCoverUrl.reset();
    p.m_synopsis = text(json, {"synopsis"});
    // A missing or null list leaves the tags empty, while a single element that is not a string
    // rejects the whole answer.
    if (const auto tags = firstPresent(json, {"tags"})) {
        if (!tags->isArray())
            typeError("tags", "an array");
        for (const QJsonValue &tag : tags->toArray()) {
            if (!tag.isString())
                typeError("tags", "an array of strings");
            p.m_tags << tag.toString();
        }
    }
    // The default stands in for an absent or null status; an empty text is kept as it is.
    p.m_status = text(json, {"status"}).value_or(QStringLiteral("ongoing"));
    if (const auto variants = firstPresent(json, {"variants", "variantsList"})) {
        if (!variants->isArray())
            typeError("variants", "an array");
        QStringList list;
        for (const QJsonValue &v : variants->toArray())
            list << JsonRead::textOf(v);
        // Assigned even when the list is empty, which keeps "there are none" apart from "not
        // given". Elements go through textOf, without the string test that tags have.
        p.m_variants = list;
    }
    p.m_defaultVariant = text(json, {"default_variant", "defaultVariant"});
    if (const auto flags = firstPresent(json, {"source_flags", "sourceFlags"})) {
        if (!flags->isObject())
            typeError("source_flags", "an object");
        const QJsonObject object = flags->toObject();
        // Without the flags object, or without a key in it, the member stays unset, so "not given"
        // differs from false and from 0.
        if (const auto ai = firstPresent(object, {"ai_enabled"})) {
            if (!ai->isBool())
                typeError("ai_enabled", "a boolean");
            p.m_aiEnabled = ai->toBool();
        }
        p.m_unlockCount = integer(object, {"unlock_count"});
    }
    return p;
}

// Works on a full copy and leaves this object unchanged: copyWith(120) gives the same novel with
// 120 chapters and the old CDN cover.
NovelPreview NovelPreview::copyWith(std::optional<qint64> chapterCount,
                                    std::optional<std::optional<QString>> cdnCoverUrl) const
{
    NovelPreview copy = *this;
    if (chapterCount)
        copy.m_chapterCount = *chapterCount;
    if (cdnCoverUrl)
        copy.m_cdnCoverUrl = *cdnCoverUrl;
    return copy;
}

size_t NovelPreview::hash() const
{
    QtPrivate::QHashCombine combine;
    size_t h = qHash(QByteArrayLiteral("NovelPreview"));
    // Presence is folded in before the value, so an absent synopsis and an empty one go into the
    // hash differently, as they also compare unequal.
    const auto opt = [&](const auto &value) {
        h = combine(h, value.has_value());
        if (value)
            h = combine(h, *value);
    };
    h = combine(h, m_novelKey);
    h = combine(h, m_title);
    h = combine(h, m_author);
    h = combine(h, m_coverUrl);
    h = combine(h, m_chapterCount);
    h = combine(h, m_sourceUrl);
    opt(m_cdnCoverUrl);
    opt(m_synopsis);
    h = combine(h, qHashRange(m_tags.begin(), m_tags.end()));
    h = combine(h, m_status);
    // Same scheme as in `opt`, written out because a list is hashed over its range.
    h = combine(h, m_variants.has_value());
    if (m_variants)
        h = combine(h, qHashRange(m_variants->begin(), m_variants->end()));
    opt(m_defaultVariant);
    opt(m_aiEnabled);
    opt(m_unlockCount);
    return h;
}

QString NovelPreview::toString() const
{
    const auto b = [](const std::optional<bool> &v) {
        return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
    };
    // Joined piece by piece: a chained arg() would read a "%2F" of an escaped address in an earlier value as
    // a place for a later one.
    const std::pair<const char *, QString> fields[] = {
        {"novelKey", m_novelKey},
        {"title", m_title},
        {"author", m_author},
        {"coverUrl", m_coverUrl},
        {"chapterCount", QString::number(m_chapterCount)},
        {"sourceUrl", m_sourceUrl},
        {"cdnCoverUrl", optText(m_cdnCoverUrl)},
        {"synopsis", optText(m_synopsis)},
        {"tags", listText(m_tags)},
        {"status", m_status},
        {"variants", m_variants ? listText(*m_variants) : QStringLiteral("null")},
        {"defaultVariant", optText(m_defaultVariant)},
        {"aiEnabled", b(m_aiEnabled)},
        {"unlockCount", m_unlockCount ? QString::number(*m_unlockCount) : QStringLiteral("null")},
    };
    QString out = QStringLiteral("NovelPreview(");
    for (const auto &[name, value] : fields) {
        // Compares the pointers, not the texts: each name is the pointer stored in the array, so
        // the first entry alone goes without a comma.
        if (name != fields[0].first)
            out += QStringLiteral(", ");
        out += QLatin1String(name) + QStringLiteral(": ") + value;
    }
    return out + QLatin1Char(')');
}
