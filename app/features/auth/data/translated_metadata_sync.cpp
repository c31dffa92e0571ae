/*
 * Exchanges the metadata translation switch of a novel and its translated titles and synopses with
 * the sync service. What travels are items with a kind, a key, fields and a stamp in whole
 * seconds: one per novel for the switch, one per novel and language for title and synopsis, one
 * per bucket of chapters for chapter titles. `pending` collects the items that are newer here than
 * the service is known to hold, `markPushed` records them once they are sent, and `apply` merges
 * an item that came in. The three meet in the table ai_meta_sync, whose synced time decides
 * whether an item is due.
 */
#include "features/auth/data/translated_metadata_sync.h"

#include "core/database/sql_connection.h"
#include "core/state/novel_key.h"
#include "features/auth/data/sync_wire.h"
#include "features/library/domain/sync_stamp.h"

#include <QHash>
#include <QSet>

namespace TranslatedMetadataSync {

namespace {

using namespace SyncWire;

// The first three are item kinds, used on the wire and as unit_kind in ai_meta_sync. The last
// three are kinds of rows in ai_chapter_artifacts; an item gathers several of those.
const QString kSwitchKind = QStringLiteral("novel_ai_meta");
const QString kNovelTxKind = QStringLiteral("novel_tx");
const QString kChapterTxKind = QStringLiteral("chapter_tx");
const QString kTitleKind = QStringLiteral("novel_title");
const QString kSynopsisKind = QStringLiteral("novel_synopsis");
const QString kChapterTitleKind = QStringLiteral("chapter_title");

// What ai_meta_sync knows of an item: the time of its last change and the time up to which the
// service holds it. Either may be NULL; raiseSynced adds rows without a client time, and
// translations take theirs from created_at instead.
struct SyncRow {
    std::optional<qint64> client;
    std::optional<qint64> synced;
};

std::optional<SyncRow> syncRow(SqlConnection &conn, const QString &kind, const QString &key)
{
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT client_updated_at, synced_at FROM ai_meta_sync WHERE unit_kind = ? AND item_key = ?"), {kind, key});
    if (rows.isEmpty())
        return std::nullopt;
    return SyncRow{intColumn(rows.first().value(u"client_updated_at")), intColumn(rows.first().value(u"synced_at"))};
}

// The service now holds the item at `secs`: the synced time only ever moves up.
void raiseSynced(SqlConnection &conn, const QString &kind, const QString &key, qint64 secs)
{
    const std::optional<SyncRow> row = syncRow(conn, kind, key);
    // Writes when the row is missing, its time is NULL or lower. On a conflict client_updated_at
    // is left alone, so a switch changed at 120 stays due when the push of its state at 100 is
    // recorded.
    if (row && row->synced && secs <= *row->synced)
        return;
    conn.execute(QStringLiteral("INSERT INTO ai_meta_sync (unit_kind, item_key, client_updated_at, synced_at) VALUES (?, ?, NULL, ?) "
                                "ON CONFLICT(unit_kind, item_key) DO UPDATE SET synced_at = excluded.synced_at"),
                 {kind, key, sqlInt(secs)});
}

QString wireSecs(qint64 secs)
{
    // The ".000Z" form goes back through `stamp` to the same second, which markPushed depends on.
    return text(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
}

QJsonObject item(const QString &kind, const QString &key, const QJsonObject &fields, qint64 secs)
{
    return QJsonObject{{"item_kind", kind}, {"item_key", key}, {"fields", fields}, {"client_updated_at", wireSecs(secs)}, {"deleted", false}};
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool novelInLibrary(SqlConnection &conn, const QString &novelKey)
{
    return !conn.select(QStringLiteral("SELECT 1 FROM novels WHERE novel_key = ?"), {novelKey}).isEmpty();
}

// "<novel>#<lang>": split at the last "#"; neither half may be empty (a novel key may hold "#" itself).
std::optional<std::pair<QString, QString>> novelTxKey(const QString &key)
{
    // "a#b#en" gives "a#b" and "en"; "#en", "en#" and a key without "#" give none.
    const qsizetype at = key.lastIndexOf(QLatin1Char('#'));
    if (at <= 0 || at == key.size() - 1)
        return std::nullopt;
    return std::pair(key.left(at), key.mid(at + 1));
}

struct ChapterTxKey {
    QString novelKey;
    QString lang;
    qint64 bucket = 0;
};

// Reads from the right, since only the novel key may hold extra "#": "site#12#en#3" gives bucket
// 3, then language "en" and novel "site#12". A bucket that is negative or not a number is refused.
std::optional<ChapterTxKey> chapterTxKey(const QString &key)
{
    const qsizetype at = key.lastIndexOf(QLatin1Char('#'));
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 bucket = key.mid(at + 1).toLongLong(&ok);
    if (!ok || bucket < 0)
        return std::nullopt;
    const std::optional<std::pair<QString, QString>> head = novelTxKey(key.left(at));
    if (!head)
        return std::nullopt;
    return ChapterTxKey{head->first, head->second, bucket};
}

bool switchInEffect(SqlConnection &conn, const QString &novelKey)
{
    const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT auto_translate, translate_metadata FROM novel_ai_prefs WHERE novel_key = ?"),
                                           {novelKey});
    if (rows.isEmpty())
        return false;
    const std::optional<qint64> metadata = intColumn(rows.first().value(u"translate_metadata"));
    // An explicit translate_metadata decides, and NULL falls back to auto_translate: 0 with
    // auto_translate 1 is off, NULL with 1 is on. `pending` uses the same rule, and the two have
    // to agree or a switch would be sent in another state than it has here.
    return metadata ? *metadata != 0 : intColumn(rows.first().value(u"auto_translate")).value_or(0) != 0;
}

void applySwitch(SqlConnection &conn, const QString &novelKey, const QJsonObject &fields, qint64 secs, const QDateTime &nowUtc)
{
    const std::optional<SyncRow> local = syncRow(conn, kSwitchKind, novelKey);
    // A later change here wins; it goes up with the next push.
    if (local && local->client && *local->client > secs)
        return;
    const QJsonValue on = fields.value(QLatin1String("on"));
    // Written only if the effective state changes, so a novel that merely follows auto_translate
    // gets no explicit setting for the same result. Without a boolean "on" the preference stays,
    // but the stamps below are still recorded.
    if (on.isBool() && on.toBool() != switchInEffect(conn, novelKey))
        conn.execute(QStringLiteral("INSERT INTO novel_ai_prefs (novel_key, translate_metadata, updated_at) VALUES (?, ?, ?) "
                                    "ON CONFLICT(novel_key) DO UPDATE SET translate_metadata = excluded.translate_metadata"),
                     {novelKey, sqlBool(on.toBool()), sqlInt(nowUtc.toSecsSinceEpoch())});
    // Both times become the item's stamp, so `pending` sees nothing newer here and does not send
    // the change straight back.
    conn.execute(QStringLiteral("INSERT INTO ai_meta_sync (unit_kind, item_key, client_updated_at, synced_at) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT(unit_kind, item_key) DO UPDATE SET client_updated_at = excluded.client_updated_at, "
                                "synced_at = excluded.synced_at"),
                 {kSwitchKind, novelKey, sqlInt(secs), sqlInt(secs)});
}

// `where` becomes part of the SQL text, so it must be a fixed condition with its values in `args`.
// A NULL chapter_idx reads as -1, the place of the novel's own title and synopsis.
QList<CacheRow> cacheRows(SqlConnection &conn, const QString &where, const QList<SqlValue> &args)
{
    QList<CacheRow> out;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT chapter_idx, kind, content_text, source_hash, created_at "
                                                        "FROM ai_chapter_artifacts WHERE ") + where + QStringLiteral(" ORDER BY id"),
                                         args))
        out << CacheRow{intColumn(row.value(u"chapter_idx")).value_or(-1), textColumn(row.value(u"kind")),
                        textColumn(row.value(u"content_text")), textColumn(row.value(u"source_hash")),
                        intColumn(row.value(u"created_at")).value_or(0)};
    return out;
}

// The incoming translations and the local ones meet by chapter and kind: a newer local one stays, an equal one
// is not rewritten, anything else takes the incoming text. Local translations the item lacks are stamped after
// it, so that the next push sends the group back with them.
void merge(SqlConnection &conn, const QString &novelKey, const QString &lang, const QList<CacheRow> &local,
           const QList<CacheRow> &incoming, qint64 secs, const QString &kind, const QString &key, const QDateTime &nowUtc)
{
    QHash<std::pair<qint64, QString>, CacheRow> byPlace;
    for (const CacheRow &row : local)
        byPlace.insert({row.chapterIdx, row.kind}, row);
    QSet<std::pair<qint64, QString>> received;
    for (const CacheRow &entry : incoming) {
        const std::pair<qint64, QString> place{entry.chapterIdx, entry.kind};
        // Noted before the test below, so a local row that wins or is equal still counts as
        // present in the item and is not stamped again.
        received.insert(place);
        const auto found = byPlace.constFind(place);
        // With an item at 150, a local row from 200 stays and one from 100 with another text is
        // replaced. At an equal time a differing text is replaced too. Both text and source hash
        // must match for a row to count as equal.
        if (found != byPlace.cend() && (found->createdSecs > secs || (found->text == entry.text && found->sourceHash == entry.sourceHash)))
            continue;
        // The row takes the item's time, not the present one; otherwise the group would look newer
        // than the service and be sent back.
        conn.execute(QStringLiteral("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, model, content_text, "
                                    "source_hash, created_at) VALUES (?, ?, ?, ?, 'sync', ?, ?, ?) "
                                    "ON CONFLICT(novel_key, chapter_idx, kind, lang) DO UPDATE SET model = 'sync', "
                                    "content_text = excluded.content_text, source_hash = excluded.source_hash, "
                                    "created_at = excluded.created_at"),
                     {novelKey, sqlInt(entry.chapterIdx), entry.kind, lang, entry.text, entry.sourceHash, sqlInt(secs)});
    }
    const qint64 restamp = nextSyncStamp(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC), nowUtc).toSecsSinceEpoch();
    for (const CacheRow &row : local) {
        // A row newer than the item needs no new stamp: it already puts the group's latest time
        // above the synced one.
        if (received.contains({row.chapterIdx, row.kind}) || row.createdSecs > secs)
            continue;
        conn.execute(QStringLiteral("UPDATE ai_chapter_artifacts SET created_at = ? WHERE novel_key = ? AND chapter_idx = ? "
                                    "AND kind = ? AND lang = ?"),
                     {sqlInt(restamp), novelKey, sqlInt(row.chapterIdx), row.kind, lang});
    }
    // Raised to the item's own time and not to the new stamp. The gap between them is what makes
    // `pending` send the group when local rows were stamped again.
    raiseSynced(conn, kind, key, secs);
}

void applyNovelTx(SqlConnection &conn, const QString &key, const QJsonObject &fields, qint64 secs, const QDateTime &nowUtc)
{
    const std::optional<std::pair<QString, QString>> parsed = novelTxKey(key);
    // An item for a novel outside the library is dropped without a trace: no text and no synced
    // time is stored.
    if (!parsed || !novelInLibrary(conn, parsed->first))
        return;
    const auto &[novelKey, lang] = *parsed;
    const QList<CacheRow> local = cacheRows(conn, QStringLiteral("novel_key = ? AND lang = ? AND chapter_idx = -1 AND kind IN (?, ?)"),
                                            {novelKey, lang, kTitleKind, kSynopsisKind});
    QList<CacheRow> incoming;
    for (const auto &[textName, hashName, kind] : {std::tuple{"title", "title_hash", kTitleKind},
                                                   std::tuple{"synopsis", "synopsis_hash", kSynopsisKind}}) {
        const QJsonValue text = fields.value(QLatin1String(textName));
        // A blank text counts as missing from the item, so it does not erase a local translation;
        // merge stamps that one to go up again.
        if (!text.isString() || blank(text.toString()))
            continue;
        const QJsonValue hash = fields.value(QLatin1String(hashName));
        incoming << CacheRow{-1, kind, text.toString().trimmed(), hash.isString() ? hash.toString() : QString(), secs};
    }
    merge(conn, novelKey, lang, local, incoming, secs, kNovelTxKind, key, nowUtc);
}

void applyChapterTx(SqlConnection &conn, const QString &key, const QJsonObject &fields, qint64 secs, const QDateTime &nowUtc)
{
    const std::optional<ChapterTxKey> parsed = chapterTxKey(key);
    if (!parsed || !novelInLibrary(conn, parsed->novelKey))
        return;
    // Both ends belong to the bucket: with a size of 100, bucket 2 would cover chapters 200 to
    // 299. `pending` forms its keys by dividing by the same size.
    const qint64 first = parsed->bucket * kBucketSize;
    const qint64 last = first + kBucketSize - 1;
    QList<CacheRow> local;
    for (const CacheRow &row : cacheRows(conn, QStringLiteral("novel_key = ? AND lang = ? AND kind = ? AND chapter_idx BETWEEN ? AND ?"),
                                         {parsed->novelKey, parsed->lang, kChapterTitleKind, sqlInt(first), sqlInt(last)})) {
        // Blank and overlong titles are ones `pending` does not send, so they are treated as
        // absent: they get no new stamp, and an incoming title replaces them whatever their age.
        if (!blank(row.text) && row.text.size() <= kMaxChapterTitle)
            local << row;
    }
    QList<CacheRow> incoming;
    const QJsonObject titles = fields.value(QLatin1String("t")).toObject();
    for (auto it = titles.constBegin(); it != titles.constEnd(); ++it) {
        bool ok = false;
        const qint64 idx = it.key().toLongLong(&ok);
        // A chapter outside the bucket is skipped because merge knows only the local rows of this
        // range and could overwrite a newer title unseen.
        if (!ok || idx < first || idx > last || !it.value().isArray())
            continue;
        const QJsonArray pair = it.value().toArray();
        if (pair.isEmpty() || !pair.at(0).isString())
            continue;
        const QString title = pair.at(0).toString().trimmed();
        if (title.isEmpty() || title.size() > kMaxChapterTitle)
            continue;
        // An entry has the form "12": ["Title", "hash"]; a missing hash, or one that is no text,
        // is kept as empty.
        incoming << CacheRow{idx, kChapterTitleKind, title, pair.size() > 1 && pair.at(1).isString() ? pair.at(1).toString() : QString(),
                             secs};
    }
    merge(conn, parsed->novelKey, parsed->lang, local, incoming, secs, kChapterTxKind, key, nowUtc);
}

} // namespace

// The counterpart of applyNovelTx, with the same field names. Any kind other than the title is
// written as the synopsis, so the rows must hold only these two; of two rows of one kind the later
// wins.
QJsonObject novelTxFields(const QList<CacheRow> &rows)
{
    QJsonObject fields;
    for (const CacheRow &row : rows) {
        const bool title = row.kind == kTitleKind;
        fields.insert(title ? QStringLiteral("title") : QStringLiteral("synopsis"), row.text);
        fields.insert(title ? QStringLiteral("title_hash") : QStringLiteral("synopsis_hash"), row.sourceHash);
    }
    return fields;
}

// Gives {"t": {"12": ["Title", "hash"]}}, the form applyChapterTx reads: chapter numbers as texts,
// the title before its hash.
QJsonObject chapterTxFields(const QList<CacheRow> &rows)
{
    QJsonObject titles;
    for (const CacheRow &row : rows)
        titles.insert(QString::number(row.chapterIdx), QJsonArray{row.text, row.sourceHash});
    return QJsonObject{{"t", titles}};
}

// Only reads: an item is offered again on the next call until markPushed or apply raises its
// synced time. Switches come first, then the items for novels, then those for chapters.
QJsonArray pending(SqlConnection &conn)
{
    QSet<QString> novels;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key FROM novels"))) {
        const QString key = textColumn(row.value(u"novel_key"));
        if (isSyncableNovelKey(key))
            novels.insert(key);
    }
    if (novels.isEmpty())
        return {};
    // Loaded once, by kind and then by key, so that the loops below need no query for each item.
    QHash<QString, QHash<QString, SyncRow>> synced;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT unit_kind, item_key, client_updated_at, synced_at FROM ai_meta_sync")))
        synced[textColumn(row.value(u"unit_kind"))].insert(textColumn(row.value(u"item_key")),
                                                           SyncRow{intColumn(row.value(u"client_updated_at")), intColumn(row.value(u"synced_at"))});
    const QHash<QString, SyncRow> switches = synced.value(kSwitchKind);
    QJsonArray out;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, auto_translate, translate_metadata, updated_at FROM novel_ai_prefs"))) {
        const QString key = textColumn(row.value(u"novel_key"));
        if (!novels.contains(key))
            continue;
        const std::optional<qint64> metadata = intColumn(row.value(u"translate_metadata"));
        const bool on = metadata ? *metadata != 0 : intColumn(row.value(u"auto_translate")).value_or(0) != 0;
        const auto found = switches.constFind(key);
        qint64 secs = 0;
        if (found == switches.cend()) {
            // Never changed here: only a switch that is on is worth telling.
            if (!on)
                continue;
            secs = intColumn(row.value(u"updated_at")).value_or(0);
        } else {
            // Without a client time there is no change to tell. This is also how a switch sent
            // without a row here comes to rest: markPushed adds a row with a synced time alone.
            if (!found->client || (found->synced && *found->synced >= *found->client))
                continue;
            secs = *found->client;
        }
        out.append(item(kSwitchKind, key, QJsonObject{{"on", on}}, secs));
    }
    // The rows that travel as one item. The greatest created_at among them becomes the item's
    // stamp, so one new translation makes the whole group newer.
    struct Group {
        QString kind;
        QString key;
        QList<CacheRow> rows;
        qint64 latest = 0;
    };
    QList<Group> groups;
    // Holds positions rather than pointers, since appending to the list may move its elements. The
    // pointer taken below is used only until the next append.
    QHash<std::pair<QString, QString>, qsizetype> groupAt;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, chapter_idx, kind, lang, content_text, source_hash, created_at "
                                                        "FROM ai_chapter_artifacts WHERE kind IN (?, ?, ?) ORDER BY id"),
                                         {kTitleKind, kSynopsisKind, kChapterTitleKind})) {
        const QString novelKey = textColumn(row.value(u"novel_key"));
        const CacheRow cache{intColumn(row.value(u"chapter_idx")).value_or(-1), textColumn(row.value(u"kind")),
                             textColumn(row.value(u"content_text")), textColumn(row.value(u"source_hash")),
                             intColumn(row.value(u"created_at")).value_or(0)};
        if (!novels.contains(novelKey) || blank(cache.text))
            continue;
        const QString lang = textColumn(row.value(u"lang"));
        QString kind;
        QString key;
        if (cache.kind == kChapterTitleKind) {
            // Negative chapters must go before the division: it rounds toward zero, so -1 would
            // land in bucket 0.
            if (cache.chapterIdx < 0 || cache.text.size() > kMaxChapterTitle)
                continue;
            kind = kChapterTxKind;
            key = novelKey + QLatin1Char('#') + lang + QLatin1Char('#') + QString::number(cache.chapterIdx / kBucketSize);
        } else {
            // Titles and synopses belong to the novel as a whole and are kept at chapter -1; a row
            // elsewhere is not one that applyNovelTx would find again.
            if (cache.chapterIdx != -1)
                continue;
            kind = kNovelTxKind;
            key = novelKey + QLatin1Char('#') + lang;
        }
        const auto at = groupAt.constFind({kind, key});
        Group *group = nullptr;
        if (at == groupAt.cend()) {
            groupAt.insert({kind, key}, groups.size());
            groups.append(Group{kind, key, {}, 0});
            group = &groups.last();
        } else {
            group = &groups[*at];
        }
        group->rows << cache;
        group->latest = std::max(group->latest, cache.createdSecs);
    }
    for (const QString &kind : {kNovelTxKind, kChapterTxKind}) {
        const QHash<QString, SyncRow> items = synced.value(kind);
        for (const Group &group : groups) {
            if (group.kind != kind)
                continue;
            const auto found = items.constFind(group.key);
            // With a synced time of 500, a group whose latest row is from 500 is left out and one
            // from 501 is sent. It goes with its full set of rows, not just the new one.
            if (found != items.cend() && found->synced && *found->synced >= group.latest)
                continue;
            out.append(item(kind, group.key, kind == kNovelTxKind ? novelTxFields(group.rows) : chapterTxFields(group.rows), group.latest));
        }
    }
    return out;
}

void markPushed(SqlConnection &conn, const QJsonArray &entries)
{
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        // Takes the stamp that was sent and not the present time, so a translation made while the
        // push was under way is still later and stays due. An entry without a readable stamp is
        // skipped.
        const std::optional<QDateTime> time = stamp(entry.value(QLatin1String("client_updated_at")));
        if (!time)
            continue;
        raiseSynced(conn, entry.value(QLatin1String("item_kind")).toString(), entry.value(QLatin1String("item_key")).toString(),
                    time->toSecsSinceEpoch());
    }
}

// The result tells whose item it is, not whether anything was written: false for a kind that is
// not handled here, true for the three that are, even if the item is then ignored.
bool apply(SqlConnection &conn, const QJsonObject &entry, const QDateTime &nowUtc)
{
    const QJsonValue kindValue = entry.value(QLatin1String("item_kind"));
    if (!kindValue.isString())
        return false;
    const QString kind = kindValue.toString();
    if (kind != kSwitchKind && kind != kNovelTxKind && kind != kChapterTxKind)
        return false;
    const QJsonValue keyValue = entry.value(QLatin1String("item_key"));
    const std::optional<QDateTime> time = stamp(entry.value(QLatin1String("client_updated_at")));
    // An item of a known kind without a usable key or time is claimed and dropped, since it can be
    // neither matched nor compared.
    if (!keyValue.isString() || !time)
        return true;
    const QString key = keyValue.toString();
    const qint64 secs = time->toSecsSinceEpoch();
    // A deleted item is applied as one without fields: the switch keeps its state, and local
    // translations no newer than the item are stamped to go up again.
    const QJsonObject fields = isTrue(entry.value(QLatin1String("deleted"))) ? QJsonObject() : entry.value(QLatin1String("fields")).toObject();
    if (kind == kSwitchKind) {
        // The key of a switch is the novel key itself, so the library is checked here; the other
        // two kinds check it once they have split their key.
        if (novelInLibrary(conn, key))
            applySwitch(conn, key, fields, secs, nowUtc);
    } else if (kind == kNovelTxKind) {
        applyNovelTx(conn, key, fields, secs, nowUtc);
    } else {
        applyChapterTx(conn, key, fields, secs, nowUtc);
    }
    return true;
}

} // namespace TranslatedMetadataSync
