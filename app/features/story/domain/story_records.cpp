/*
 * Converts digests, their entities and pending batches to and from compact JSON text. Writing goes
 * through compactObject, which fixes the key order, while reading goes through Qt's parser.
 * Reading is strict about the outer record and returns none when it is unusable, but smaller
 * defects, such as a nameless entity or a malformed batch item, cost only that element. Optional
 * fields are left out when empty or false, and the readers treat their absence as exactly that.
 */
#include "features/story/domain/story_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

// Also supplies the kinds named in the digest prompt, so an entry added here is both asked for and
// accepted. "other" has to stay, as it is the fallback for unknown kinds.
const QStringList &digestEntityKinds()
{
    static const QStringList kinds = {QStringLiteral("character"), QStringLiteral("place"), QStringLiteral("org"),
                                      QStringLiteral("skill"),     QStringLiteral("rank"),  QStringLiteral("item"),
                                      QStringLiteral("other")};
    return kinds;
}

QString digestEntityKindOf(const QString &raw)
{
    const QString kind = raw.trimmed().toLower();
    return digestEntityKinds().contains(kind) ? kind : QStringLiteral("other");
}

// encodeEntity writes the same fields under the same rules, so a change to one belongs in the
// other and in fromJson.
QJsonObject DigestEntity::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("k"), kind);
    o.insert(QStringLiteral("n"), name);
    if (!aliases.isEmpty())
        o.insert(QStringLiteral("a"), QJsonArray::fromStringList(aliases));
    if (!note.isEmpty())
        o.insert(QStringLiteral("b"), note);
    return o;
}

namespace {

// A present field must be text (a null is a present value of another type); absent reads as empty.
bool recordText(const QJsonObject &o, const char *key, QString *out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        out->clear();
        return true;
    }
    if (!v.isString())
        return false;
    *out = v.toString();
    return true;
}

// QJsonObject writes keys sorted; the stored form keeps the documented order, so it is written by hand.
QString compactObject(const QList<QPair<QString, QJsonValue>> &fields)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += u',';
        // A JSON document holds an array or object at its top, so each key and value is wrapped in
        // a one-element array and the brackets cut off: ["k"] becomes "k". Qt thus does all the
        // escaping.
        QJsonArray keyHolder{fields[i].first};
        QString key = QString::fromUtf8(QJsonDocument(keyHolder).toJson(QJsonDocument::Compact));
        out += key.mid(1, key.size() - 2) + u':';
        QJsonArray holder{fields[i].second};
        const QString value = QString::fromUtf8(QJsonDocument(holder).toJson(QJsonDocument::Compact));
        out += value.mid(1, value.size() - 2);
    }
    return out + u'}';
}

QString encodeEntity(const DigestEntity &e)
{
    QList<QPair<QString, QJsonValue>> fields = {{QStringLiteral("k"), e.kind}, {QStringLiteral("n"), e.name}};
    if (!e.aliases.isEmpty())
        fields.append({QStringLiteral("a"), QJsonArray::fromStringList(e.aliases)});
    if (!e.note.isEmpty())
        fields.append({QStringLiteral("b"), e.note});
    return compactObject(fields);
}

} // namespace

// `wrongType` separates a damaged record from one that merely has nothing to offer. It is set to
// true for a field of the wrong type and otherwise left untouched, so the caller must start it at
// false. A value that is not an object, or a blank name, returns none without setting it.
std::optional<DigestEntity> DigestEntity::fromJson(const QJsonValue &value, bool *wrongType)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    QString kind, name, note;
    if (!recordText(o, "k", &kind) || !recordText(o, "n", &name) || !recordText(o, "b", &note)) {
        if (wrongType)
            *wrongType = true;
        return std::nullopt;
    }
    const QJsonValue a = o.value(QStringLiteral("a"));
    if (!a.isUndefined() && !a.isArray()) {
        if (wrongType)
            *wrongType = true;
        return std::nullopt;
    }
    name = name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    DigestEntity e;
    e.kind = digestEntityKindOf(kind);
    e.name = name;
    // A blank or non-text alias is dropped without rejecting the entity.
    for (const QJsonValue &alias : a.toArray())
        if (alias.isString() && !alias.toString().trimmed().isEmpty())
            e.aliases << alias.toString().trimmed();
    e.note = note.trimmed();
    return e;
}

QString ChapterDigest::encode() const
{
    // Built as text because QJsonObject would sort the entities' keys.
    QString entitiesText = QStringLiteral("[");
    for (qsizetype i = 0; i < entities.size(); ++i)
        entitiesText += (i ? QStringLiteral(",") : QString()) + encodeEntity(entities[i]);
    entitiesText += u']';
    QString head = compactObject({{QStringLiteral("s"), summary}});
    // Removes the closing brace so that further fields can follow; it is added back at the end. A
    // digest without entities reads {"s":"Lin leaves.","e":[]}.
    head.chop(1);
    return head + QStringLiteral(",\"e\":") + entitiesText + (skim ? QStringLiteral(",\"sk\":true}") : QStringLiteral("}"));
}

std::optional<ChapterDigest> ChapterDigest::decode(const QString &stored)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    QString summary;
    if (!recordText(o, "s", &summary))
        return std::nullopt;
    summary = summary.trimmed();
    if (summary.isEmpty())
        return std::nullopt;
    const QJsonValue e = o.value(QStringLiteral("e"));
    // A missing list means no entities, while any other type, null included, rejects the digest.
    if (!e.isUndefined() && !e.isArray())
        return std::nullopt;
    ChapterDigest digest;
    digest.summary = summary;
    for (const QJsonValue &item : e.toArray()) {
        // Fresh for each item, since fromJson never resets it.
        bool wrongType = false;
        std::optional<DigestEntity> entity = DigestEntity::fromJson(item, &wrongType);
        // One entity with a mistyped field discards the whole digest, whereas a nameless one is
        // just passed over.
        if (wrongType)
            return std::nullopt;
        if (entity)
            digest.entities << *entity;
    }
    const QJsonValue sk = o.value(QStringLiteral("sk"));
    // Only a real JSON true counts; 1 or "true" reads as false.
    digest.skim = sk.isBool() && sk.toBool();
    return digest;
}

QList<int> StoryPendingBatch::idxs() const
{
    QList<int> out;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        out << it.value().first;
    // The hash has no fixed order, so the chapter indices are sorted here.
    std::sort(out.begin(), out.end());
    return out;
}

QString StoryPendingBatch::encode() const
{
    QStringList ids = items.keys();
    // Sorting by chapter index keeps the stored text independent of hash order, and puts "c2"
    // before "c10", which sorting the ids as text would not.
    std::sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
        return items.value(a).first < items.value(b).first;
    });
    QList<QPair<QString, QJsonValue>> itemFields;
    for (const QString &id : ids)
        itemFields.append({id, QJsonArray{items.value(id).first, items.value(id).second}});
    // Stored in UTC, so the moment survives a change of time zone; decode turns it back into local
    // time.
    QList<QPair<QString, QJsonValue>> fields = {
        {QStringLiteral("id"), id},
        {QStringLiteral("at"), submittedAt.toUTC().toString(Qt::ISODateWithMs)}};
    if (skim)
        fields.append({QStringLiteral("sk"), true});
    QString head = compactObject(fields);
    // Reopens the object to append the items, each written as "c4":[4,"…"].
    head.chop(1);
    return head + QStringLiteral(",\"i\":") + compactObject(itemFields) + u'}';
}

std::optional<StoryPendingBatch> StoryPendingBatch::decode(const QString &stored)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Only the id and the item object are indispensable; the time and skim flag have fallbacks.
    if (!o.value(QStringLiteral("id")).isString() || !o.value(QStringLiteral("i")).isObject())
        return std::nullopt;
    StoryPendingBatch batch;
    batch.id = o.value(QStringLiteral("id")).toString();
    const QJsonObject items = o.value(QStringLiteral("i")).toObject();
    for (auto it = items.begin(); it != items.end(); ++it) {
        const QJsonArray pair = it.value().toArray();
        // toArray gives an empty array for other types, so the size check comes before the
        // elements are used. A bad item is skipped and the rest are kept.
        if (!it.value().isArray() || pair.size() != 2 || !pair[1].isString() || !pair[0].isDouble())
            continue;
        const double idx = pair[0].toDouble();
        // JSON numbers arrive as doubles: 4.0 passes as chapter 4, 4.5 is skipped.
        if (idx != double(qint64(idx)))
            continue;
        batch.items.insert(it.key(), {int(idx), pair[1].toString()});
    }
    // A batch with no usable item has no chapter left to match results to.
    if (batch.items.isEmpty())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    // A missing or unreadable time counts as now, so it does not cost the batch.
    batch.submittedAt = at.isValid() ? at.toLocalTime() : QDateTime::currentDateTime();
    const QJsonValue sk = o.value(QStringLiteral("sk"));
    batch.skim = sk.isBool() && sk.toBool();
    return batch;
}

// Chapter 12 gives "c12". StoryPendingBatch stores the index beside the id, so decode never has to
// parse it back out.
QString storyBatchItemId(int chapterIdx)
{
    return QStringLiteral("c") + QString::number(chapterIdx);
}
