/*
 * Merges pulled library categories, their memberships and per-book overrides into the local
 * database, and collects the local changes that still have to be pushed. Both directions rest on a
 * pair of columns per unit: a change stamp in whole seconds and a synced stamp, where a unit is
 * pending while its change stamp is set and its synced stamp is missing or older. apply() takes a
 * service response and lets the later change stamp win, writing both stamps alike so that a pulled
 * row is not sent back. pending() only reads and builds the entries to send; marking them as
 * acknowledged is not done here. The two tombstone functions at the end remove soft-deleted rows
 * that no longer have anything to tell the service.
 */
#include "features/auth/data/customization_sync.h"

#include "core/database/sql_connection.h"
#include "core/database/tables/string_list_converter.h"
#include "core/logging/log.h"
#include "features/auth/data/sync_wire.h"
#include "features/auth/data/translated_metadata_sync.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/sync_stamp.h"

#include <cmath>

namespace CustomizationSync {

namespace {

using namespace SyncWire;

const QString kCustomizationSyncTag = QStringLiteral("CustomizationSync");
// %1 is the change stamp and %2 the synced stamp. With a change at 200, a synced stamp of 150 or
// NULL is pending, while 200 is not. The OR sits in parentheses so that the text can be joined to
// other conditions.
const QString kPending = QStringLiteral(" IS NOT NULL AND (%2 IS NULL OR %2 < %1)");

// `stampColumn` set and not yet acknowledged by `syncedColumn`.
QString pendingWhere(const QString &stampColumn, const QString &syncedColumn)
{
    // The column name comes first because the template starts at IS NOT NULL, so the result is a
    // whole condition that can follow WHERE directly.
    return stampColumn + kPending.arg(stampColumn, syncedColumn);
}

// NULL stays apart from second 0, so a row that was never stamped does not look like one stamped
// in 1970.
std::optional<QDateTime> secsTime(const SqlValue &value)
{
    const std::optional<qint64> secs = intColumn(value);
    if (!secs)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
}

// Unlike secsTime(), a NULL stamp is written as second 0, the start of 1970 in UTC, because the
// entry has to carry some time. The pending queries select on a set stamp, so this matters mainly
// for columns they don't test, such as created_at.
QString wireTime(const SqlValue &value)
{
    return text(QDateTime::fromSecsSinceEpoch(intColumn(value).value_or(0), Qt::UTC));
}

// Keeps NULL (no value set) apart from an empty text; nullable() is the way back.
std::optional<QString> optionalText(const SqlValue &value)
{
    if (isSqlNull(value))
        return std::nullopt;
    return textColumn(value);
}

SqlValue nullable(const std::optional<QString> &text)
{
    return text ? sqlText(*text) : sqlNull();
}

// The local unit is newer when its stamp is set and later, in whole seconds, than the incoming one.
bool localIsNewer(const SqlValue &localStamp, qint64 incomingSecs)
{
    // The comparison is strict, so on a tie the incoming entry wins: with an incoming stamp of
    // 100, a local 101 is kept, while a local 100 or NULL is overwritten. Applying the same entry
    // twice therefore writes the same values again.
    const std::optional<qint64> local = intColumn(localStamp);
    return local && *local > incomingSecs;
}

// The columns hold whole seconds while nextSyncStamp() works on times, so this converts both ways.
// The row's previous stamp goes in along with the current time, so callers must pass the stamp of
// the row they are about to change.
qint64 nextStamp(const SqlValue &previous, const QDateTime &nowUtc)
{
    return nextSyncStamp(secsTime(previous), nowUtc).toSecsSinceEpoch();
}

// Moves each membership of the local category to the pulled one, or folds it into the membership
// the pulled category already has for the same item. `table` and `keyColumn` are pasted into the
// SQL as they are, so they must be fixed names from this code; values go through placeholders.
void mergeMemberships(SqlConnection &conn, const QString &table, const QString &keyColumn, const QString &localUuid,
                      const QString &pulledUuid, const QDateTime &nowUtc)
{
    // Soft-deleted memberships are read as well. One that gets moved keeps its deleted_at, so it
    // goes on as a deletion under the pulled category.
    const QList<SqlRow> memberships = conn.select(
        QStringLiteral("SELECT id, %1 AS item, client_updated_at, deleted_at FROM %2 WHERE category_uuid = ?").arg(keyColumn, table),
        {localUuid});
    for (const SqlRow &mine : memberships) {
        const QList<SqlRow> theirs = conn.select(
            QStringLiteral("SELECT id, client_updated_at, deleted_at FROM %1 WHERE %2 = ? AND category_uuid = ?").arg(table, keyColumn),
            {mine.value(u"item"), pulledUuid});
        if (theirs.isEmpty()) {
            // Moved under the pulled category; the service learns of it with the next push.
            conn.execute(QStringLiteral("UPDATE %1 SET category_uuid = ?, client_updated_at = ?, synced_at = NULL WHERE id = ?").arg(table),
                         {pulledUuid, sqlInt(nextStamp(mine.value(u"client_updated_at"), nowUtc)), mine.value(u"id")});
            continue;
        }
        // Both categories hold the item. A live membership on either side wins: if the pulled side
        // is a tombstone and the local one is live, the tombstone is revived with a new stamp. Its
        // synced_at stays, so it is the later stamp that makes it pending.
        const SqlRow &existing = theirs.first();
        if (!isSqlNull(existing.value(u"deleted_at")) && isSqlNull(mine.value(u"deleted_at")))
            conn.execute(QStringLiteral("UPDATE %1 SET deleted_at = NULL, client_updated_at = ? WHERE id = ?").arg(table),
                         {sqlInt(nextStamp(existing.value(u"client_updated_at"), nowUtc)), existing.value(u"id")});
        // The local duplicate goes in every case once its state has been folded in, which leaves
        // one membership for the item under the pulled category.
        conn.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {mine.value(u"id")});
    }
}

// Two devices that each made a category of this name before syncing end with one: the never-synced local one
// gives its memberships (and the default category) to the pulled one and goes.
void mergeSameNameCategory(SqlConnection &conn, const QString &pulledUuid, const QString &pulledName, const QDateTime &nowUtc)
{
    // Names are compared trimmed and in lower case on both sides, so " Fantasy" and "fantasy" are
    // the same category. A blank name matches nothing, otherwise unrelated unnamed categories
    // would be merged.
    const QString key = pulledName.trimmed().toLower();
    if (key.isEmpty())
        return;
    // Only live categories that were never synced can be given up. One with a synced_at may be
    // known to other devices under its own uuid, so it stays even when the name is equal.
    const QList<SqlRow> candidates = conn.select(
        QStringLiteral("SELECT uuid, name FROM library_categories WHERE synced_at IS NULL AND deleted_at IS NULL AND uuid <> ?"),
        {pulledUuid});
    for (const SqlRow &candidate : candidates) {
        if (textColumn(candidate.value(u"name")).trimmed().toLower() != key)
            continue;
        const QString localUuid = textColumn(candidate.value(u"uuid"));
        logLine(kCustomizationSyncTag, QStringLiteral("merging local \"%1\" %2 → %3").arg(pulledName, localUuid, pulledUuid));
        mergeMemberships(conn, QStringLiteral("novel_categories"), QStringLiteral("novel_key"), localUuid, pulledUuid, nowUtc);
        mergeMemberships(conn, QStringLiteral("book_categories"), QStringLiteral("book_key"), localUuid, pulledUuid, nowUtc);
        // The default category refers to a uuid too, so it is moved along with the memberships
        // before the local row is deleted; otherwise the preference would point at a category that
        // is gone.
        conn.execute(QStringLiteral("UPDATE reader_prefs SET library_default_category = ? WHERE library_default_category = ?"),
                     {pulledUuid, localUuid});
        conn.execute(QStringLiteral("DELETE FROM library_categories WHERE uuid = ?"), {localUuid});
        // At most one local category is merged per pulled entry; a second one of the same name
        // stays.
        return;
    }
}

// Takes one pulled category. An entry without a uuid or a readable stamp is ignored, since it
// could neither be matched nor ordered against the local row.
void applyCategory(SqlConnection &conn, const QJsonObject &entry, const QDateTime &nowUtc)
{
    const std::optional<QString> uuid = nullableString(entry.value(QLatin1String("uuid")));
    const std::optional<QDateTime> entryStamp = stamp(entry.value(QLatin1String("client_updated_at")));
    if (!uuid || !entryStamp)
        return;
    const qint64 secs = entryStamp->toSecsSinceEpoch();
    const bool deleted = isTrue(entry.value(QLatin1String("deleted")));
    const QString name = string(entry.value(QLatin1String("name")));
    const QString lookUp = QStringLiteral("SELECT id, client_updated_at FROM library_categories WHERE uuid = ?");
    const QList<SqlRow> found = conn.select(lookUp, {*uuid});
    // Merging is for a category that is new here and still exists. A deletion must not absorb a
    // local category of the same name, and a uuid already known needs no counterpart.
    if (found.isEmpty() && !deleted)
        mergeSameNameCategory(conn, *uuid, name, nowUtc);
    if (!found.isEmpty() && localIsNewer(found.first().value(u"client_updated_at"), secs))
        return;
    if (deleted) {
        // A pulled deletion removes the row outright instead of setting deleted_at: the service
        // already knows of it, so no tombstone has to be pushed. A uuid unknown here needs
        // nothing.
        if (!found.isEmpty())
            conn.execute(QStringLiteral("DELETE FROM library_categories WHERE id = ?"), {found.first().value(u"id")});
        return;
    }
    const std::optional<qint64> position = integer(entry.value(QLatin1String("position")));
    // Without a readable created_at the entry's change stamp stands in for it, so the column
    // always gets a time.
    const qint64 created = stamp(entry.value(QLatin1String("created_at"))).value_or(*entryStamp).toSecsSinceEpoch();
    // The order follows the placeholders shared by both statements below: the insert puts the uuid
    // in front, the update appends the row id. The last two are client_updated_at and synced_at,
    // both set to the entry's stamp, which leaves the row not pending.
    const QList<SqlValue> values{name, string(entry.value(QLatin1String("color"))),
                                 sqlInt(entry.value(QLatin1String("position")).isDouble() ? position.value_or(0) : 0),
                                 sqlBool(isTrue(entry.value(QLatin1String("is_hidden")))), sqlInt(created), sqlInt(secs), sqlInt(secs)};
    const QList<SqlRow> again = conn.select(lookUp, {*uuid});
    if (again.isEmpty()) {
        QList<SqlValue> args{*uuid};
        args << values;
        conn.execute(QStringLiteral("INSERT INTO library_categories (uuid, name, color, position, is_hidden, created_at, "
                                    "client_updated_at, synced_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)"),
                     args);
    } else {
        QList<SqlValue> args = values;
        args << again.first().value(u"id");
        // Clearing deleted_at revives a category deleted here earlier than the incoming change; a
        // later local deletion has already returned above.
        conn.execute(QStringLiteral("UPDATE library_categories SET name = ?, color = ?, position = ?, is_hidden = ?, created_at = ?, "
                                    "client_updated_at = ?, synced_at = ?, deleted_at = NULL WHERE id = ?"),
                     args);
    }
}

// Takes one pulled membership, identified by item key and category uuid together. The kind picks
// the table, and a kind other than novel or book is dropped rather than guessed at.
void applyItem(SqlConnection &conn, const QJsonObject &entry)
{
    const std::optional<QString> uuid = nullableString(entry.value(QLatin1String("category_uuid")));
    const std::optional<QString> key = nullableString(entry.value(QLatin1String("item_key")));
    const std::optional<QDateTime> entryStamp = stamp(entry.value(QLatin1String("client_updated_at")));
    const QString kind = string(entry.value(QLatin1String("item_kind")));
    if (!uuid || !key || !entryStamp || (kind != QLatin1String("novel") && kind != QLatin1String("book")))
        return;
    const bool novel = kind == QLatin1String("novel");
    const QString table = novel ? QStringLiteral("novel_categories") : QStringLiteral("book_categories");
    const QString keyColumn = novel ? QStringLiteral("novel_key") : QStringLiteral("book_key");
    const qint64 secs = entryStamp->toSecsSinceEpoch();
    const QList<SqlRow> found = conn.select(
        QStringLiteral("SELECT id, client_updated_at FROM %1 WHERE %2 = ? AND category_uuid = ?").arg(table, keyColumn), {*key, *uuid});
    // This covers local removals too: a tombstone stamped 120 outlives a pulled membership stamped
    // 100 and is still pushed later.
    if (!found.isEmpty() && localIsNewer(found.first().value(u"client_updated_at"), secs))
        return;
    if (isTrue(entry.value(QLatin1String("deleted")))) {
        if (!found.isEmpty())
            conn.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {found.first().value(u"id")});
        return;
    }
    if (found.isEmpty())
        conn.execute(QStringLiteral("INSERT INTO %1 (%2, category_uuid, created_at, client_updated_at, synced_at, deleted_at) "
                                    "VALUES (?, ?, ?, ?, ?, NULL)").arg(table, keyColumn),
                     {*key, *uuid, sqlInt(secs), sqlInt(secs), sqlInt(secs)});
    else
        conn.execute(QStringLiteral("UPDATE %1 SET client_updated_at = ?, synced_at = ?, deleted_at = NULL WHERE id = ?").arg(table),
                     {sqlInt(secs), sqlInt(secs), found.first().value(u"id")});
}

// An array, even an empty one, is stored as a list, while anything else gives NULL. That keeps
// "set to no tags" apart from "tags not overridden".
SqlValue tagsValue(const QJsonValue &tags)
{
    return tags.isArray() ? sqlText(StringListConverter::toSql(SyncWire::tags(tags))) : sqlNull();
}

// A missing, non-numeric or non-finite position becomes NULL, which means no position of its own.
SqlValue positionValue(const QJsonValue &pos)
{
    return pos.isDouble() && std::isfinite(pos.toDouble()) ? sqlReal(pos.toDouble()) : sqlNull();
}

// Takes one pulled override. The kind carries two things: its start picks the table and its ending
// picks which group of columns is written. Each group has its own stamps, so a newer reading
// status does not block an older but still unseen title change.
void applyOverride(SqlConnection &conn, const QJsonObject &entry, QStringList &catchUps)
{
    const QString kind = string(entry.value(QLatin1String("item_kind")));
    const std::optional<QString> key = nullableString(entry.value(QLatin1String("item_key")));
    const std::optional<QDateTime> entryStamp = stamp(entry.value(QLatin1String("client_updated_at")));
    if (!key || !entryStamp)
        return;
    // A deletion is handled as an entry with no fields. It then runs through the same updates,
    // which write NULL into the columns of that unit and still record the stamp.
    const QJsonObject fields = isTrue(entry.value(QLatin1String("deleted"))) ? QJsonObject() : entry.value(QLatin1String("fields")).toObject();
    const bool onNovel = kind == QLatin1String("novel") || kind == QLatin1String("novel_status") || kind == QLatin1String("novel_order");
    const bool onBook = kind == QLatin1String("book") || kind == QLatin1String("book_status") || kind == QLatin1String("book_order");
    if (!onNovel && !onBook)
        return;
    const QString table = onNovel ? QStringLiteral("novels") : QStringLiteral("user_books");
    const QString keyColumn = onNovel ? QStringLiteral("novel_key") : QStringLiteral("book_key");
    // "novel_status", for example, gives table novels, unit reading_status and stamp column
    // reading_status_at, whereas plain "book" gives user_books and custom_updated_at. The custom
    // unit doesn't follow the "_at" pattern, hence its own case below.
    const QString unit = kind.endsWith(QLatin1String("_status")) ? QStringLiteral("reading_status")
                       : kind.endsWith(QLatin1String("_order")) ? QStringLiteral("shelf_position")
                                                                : QStringLiteral("custom");
    const QString stampColumn = unit == QLatin1String("custom") ? QStringLiteral("custom_updated_at") : unit + QStringLiteral("_at");
    const qint64 secs = entryStamp->toSecsSinceEpoch();
    // custom_status is read only for novels and before the update, because the check at the end
    // needs the value that is about to be overwritten.
    const QList<SqlRow> found = conn.select(
        QStringLiteral("SELECT %1 AS stamp%2 FROM %3 WHERE %4 = ?")
            .arg(stampColumn, onNovel ? QStringLiteral(", custom_status") : QString(), table, keyColumn),
        {*key});
    if (found.isEmpty()) {
        // A shelf entry of a book kept only on the service keeps its order too.
        if (kind != QLatin1String("book_order"))
            return;
        // remote_books takes only the position and its change stamp here; no synced stamp is
        // written for it. A key found in neither table is dropped.
        const QList<SqlRow> remote = conn.select(QStringLiteral("SELECT shelf_position_at FROM remote_books WHERE book_key = ?"), {*key});
        if (remote.isEmpty() || localIsNewer(remote.first().value(u"shelf_position_at"), secs))
            return;
        conn.execute(QStringLiteral("UPDATE remote_books SET shelf_position = ?, shelf_position_at = ? WHERE book_key = ?"),
                     {positionValue(fields.value(QLatin1String("pos"))), sqlInt(secs), *key});
        return;
    }
    if (localIsNewer(found.first().value(u"stamp"), secs))
        return;
    if (unit == QLatin1String("reading_status")) {
        conn.execute(QStringLiteral("UPDATE %1 SET reading_status = ?, reading_status_at = ?, reading_status_synced_at = ? WHERE %2 = ?")
                         .arg(table, keyColumn),
                     {nullable(nullableString(fields.value(QLatin1String("status")))), sqlInt(secs), sqlInt(secs), *key});
    } else if (unit == QLatin1String("shelf_position")) {
        conn.execute(QStringLiteral("UPDATE %1 SET shelf_position = ?, shelf_position_at = ?, shelf_position_synced_at = ? WHERE %2 = ?")
                         .arg(table, keyColumn),
                     {positionValue(fields.value(QLatin1String("pos"))), sqlInt(secs), sqlInt(secs), *key});
    } else {
        // All custom fields form one unit: a field missing from the entry is set to NULL, not left
        // as it was. A sender must therefore send every field that is still overridden.
        const std::optional<QString> status = nullableString(fields.value(QLatin1String("status")));
        conn.execute(QStringLiteral("UPDATE %1 SET custom_title = ?, custom_author = ?, custom_synopsis = ?, custom_tags = ?, %2"
                                    "custom_updated_at = ?, custom_synced_at = ? WHERE %3 = ?")
                         .arg(table, onNovel ? QStringLiteral("custom_status = ?, ") : QString(), keyColumn),
                     [&] {
                         // The values must keep step with the SQL text above: the custom_status
                         // slot exists only for novels, so its value is added under the same
                         // condition.
                         QList<SqlValue> args{nullable(nullableString(fields.value(QLatin1String("title")))),
                                              nullable(nullableString(fields.value(QLatin1String("author")))),
                                              nullable(nullableString(fields.value(QLatin1String("synopsis")))),
                                              tagsValue(fields.value(QLatin1String("tags")))};
                         if (onNovel)
                             args << nullable(status);
                         args << sqlInt(secs) << sqlInt(secs) << *key;
                         return args;
                     }());
        // Reports a novel only when this entry turns its status to completed. Going from "ongoing"
        // to "completed" adds the key; applying the same entry again does not, because the stored
        // status is then already completed.
        if (onNovel && status == QLatin1String("completed")
            && textColumn(found.first().value(u"custom_status")).trimmed() != QLatin1String("completed"))
            catchUps << *key;
    }
}

// Deleted categories are sent with all their values and the deleted flag, as the row still holds
// them.
QJsonObject categoryEntry(const SqlRow &row)
{
    return QJsonObject{{"uuid", textColumn(row.value(u"uuid"))},
                       {"name", textColumn(row.value(u"name"))},
                       {"color", textColumn(row.value(u"color"))},
                       {"position", intColumn(row.value(u"position")).value_or(0)},
                       {"is_hidden", intColumn(row.value(u"is_hidden")).value_or(0) != 0},
                       {"created_at", wireTime(row.value(u"created_at"))},
                       {"client_updated_at", wireTime(row.value(u"client_updated_at"))},
                       {"deleted", !isSqlNull(row.value(u"deleted_at"))}};
}

QJsonObject overrideEntry(const QString &kind, const SqlValue &key, const QJsonObject &fields, const SqlValue &stampValue, bool deleted)
{
    return QJsonObject{{"item_kind", kind},
                       {"item_key", textColumn(key)},
                       {"fields", fields},
                       {"client_updated_at", wireTime(stampValue)},
                       {"deleted", deleted}};
}

std::optional<double> storedPosition(const SqlValue &value)
{
    if (isSqlNull(value))
        return std::nullopt;
    return realColumn(value);
}

} // namespace

// Blank texts are left out, so a result with no fields means nothing is overridden; pending()
// sends that as a deletion. Tags count as soon as they are set, even as an empty list, which keeps
// the result non-empty.
QJsonObject overrideFields(const std::optional<QString> &title, const std::optional<QString> &author,
                           const std::optional<QString> &synopsis, const std::optional<QString> &status,
                           const std::optional<QStringList> &tags)
{
    QJsonObject fields;
    const auto put = [&fields](const char *name, const std::optional<QString> &value) {
        if (value && !value->trimmed().isEmpty())
            fields.insert(QLatin1String(name), value->trimmed());
    };
    put("title", title);
    put("author", author);
    put("synopsis", synopsis);
    put("status", status);
    if (tags)
        fields.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    return fields;
}

// JSON has no form for infinity or NaN, so such a position yields no field, just like a missing
// one.
QJsonObject shelfOrderFields(const std::optional<double> &position)
{
    if (!position || !std::isfinite(*position))
        return {};
    return QJsonObject{{"pos", *position}};
}

// Opens no transaction of its own, so a caller that wants the response applied as a whole has to
// provide one. `nowUtc` is for local rows that must be stamped anew, while pulled rows keep the
// entry's stamp. Novel keys are appended to `catchUps`, which is not cleared first.
void apply(SqlConnection &conn, const QJsonObject &response, const QDateTime &nowUtc, QStringList &catchUps)
{
    const QJsonArray categories = section(response, QStringLiteral("categories"));
    const QJsonArray items = section(response, QStringLiteral("category_items"));
    const QJsonArray overrides = section(response, QStringLiteral("overrides"));
    if (categories.isEmpty() && items.isEmpty() && overrides.isEmpty())
        return;
    logLine(kCustomizationSyncTag, QStringLiteral("apply categories=%1 items=%2 overrides=%3").arg(categories.size()).arg(items.size()).arg(overrides.size()));
    // Categories go before items: a merge by name has then already moved local memberships to the
    // pulled uuid, and the items are matched against them there.
    for (const QJsonValue &entry : categories) {
        if (entry.isObject())
            applyCategory(conn, entry.toObject(), nowUtc);
    }
    for (const QJsonValue &entry : items) {
        if (entry.isObject())
            applyItem(conn, entry.toObject());
    }
    for (const QJsonValue &entry : overrides) {
        // Translated metadata travels among the overrides; what it takes is not an override.
        if (entry.isObject() && !TranslatedMetadataSync::apply(conn, entry.toObject(), nowUtc))
            applyOverride(conn, entry.toObject(), catchUps);
    }
}

// Gathers each unit whose change stamp is ahead of its synced stamp. Tombstones are included,
// since other devices learn of a removal only through them. Shelf orders go into a list of their
// own, although apply() reads pulled ones from the overrides.
Pending pending(SqlConnection &conn)
{
    Pending out;
    const QString stamped = pendingWhere(QStringLiteral("client_updated_at"), QStringLiteral("synced_at"));
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM library_categories WHERE ") + stamped))
        out.categories.append(categoryEntry(row));
    for (const auto &[table, kind, keyColumn] : {std::tuple{"novel_categories", "novel", "novel_key"},
                                                 std::tuple{"book_categories", "book", "book_key"}}) {
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM %1 WHERE ").arg(QLatin1String(table)) + stamped))
            out.items.append(QJsonObject{{"category_uuid", textColumn(row.value(u"category_uuid"))},
                                         {"item_kind", QLatin1String(kind)},
                                         {"item_key", textColumn(row.value(QString::fromLatin1(keyColumn)))},
                                         {"client_updated_at", wireTime(row.value(u"client_updated_at"))},
                                         {"deleted", !isSqlNull(row.value(u"deleted_at"))}});
    }
    // An item can be pending in up to three units at once (custom fields, reading status, shelf
    // position), each with its own stamps, and then gives one entry for each.
    const QString custom = pendingWhere(QStringLiteral("custom_updated_at"), QStringLiteral("custom_synced_at"));
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM novels WHERE ") + custom)) {
        const QJsonObject fields = overrideFields(optionalText(row.value(u"custom_title")), optionalText(row.value(u"custom_author")),
                                                  optionalText(row.value(u"custom_synopsis")), optionalText(row.value(u"custom_status")),
                                                  isSqlNull(row.value(u"custom_tags")) ? std::nullopt
                                                      : std::optional(StringListConverter::fromSql(textColumn(row.value(u"custom_tags")))));
        // When the last override is cleared, no field is left and the entry goes out as deleted,
        // stamped with the time of the clearing. The receiving side then clears its own columns.
        out.overrides.append(overrideEntry(QStringLiteral("novel"), row.value(u"novel_key"), fields, row.value(u"custom_updated_at"), fields.isEmpty()));
    }
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM user_books WHERE ") + custom)) {
        // Books pass no status, matching applyOverride(), which writes custom_status only for
        // novels.
        const QJsonObject fields = overrideFields(optionalText(row.value(u"custom_title")), optionalText(row.value(u"custom_author")),
                                                  optionalText(row.value(u"custom_synopsis")), std::nullopt,
                                                  isSqlNull(row.value(u"custom_tags")) ? std::nullopt
                                                      : std::optional(StringListConverter::fromSql(textColumn(row.value(u"custom_tags")))));
        out.overrides.append(overrideEntry(QStringLiteral("book"), row.value(u"book_key"), fields, row.value(u"custom_updated_at"), fields.isEmpty()));
    }
    const QString status = pendingWhere(QStringLiteral("reading_status_at"), QStringLiteral("reading_status_synced_at"));
    const QString order = pendingWhere(QStringLiteral("shelf_position_at"), QStringLiteral("shelf_position_synced_at"));
    for (const auto &[table, prefix, keyColumn] : {std::tuple{"novels", "novel", "novel_key"}, std::tuple{"user_books", "book", "book_key"}}) {
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT %1 AS k, reading_status, reading_status_at FROM %2 WHERE ")
                                                 .arg(QLatin1String(keyColumn), QLatin1String(table)) + status)) {
            // Only a known status travels; anything else is sent as no status.
            QJsonObject fields;
            if (const std::optional<ReadingStatus> known = ReadingStatuses::fromId(optionalText(row.value(u"reading_status"))))
                fields.insert(QStringLiteral("status"), ReadingStatuses::id(*known));
            out.overrides.append(overrideEntry(QLatin1String(prefix) + QStringLiteral("_status"), row.value(u"k"), fields,
                                               row.value(u"reading_status_at"), fields.isEmpty()));
        }
    }
    for (const auto &[table, prefix, keyColumn] : {std::tuple{"novels", "novel", "novel_key"}, std::tuple{"user_books", "book", "book_key"}}) {
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT %1 AS k, shelf_position, shelf_position_at FROM %2 WHERE ")
                                                 .arg(QLatin1String(keyColumn), QLatin1String(table)) + order)) {
            // A NULL position with a pending stamp means the order was taken back, so it is sent
            // as a deletion.
            const std::optional<double> position = storedPosition(row.value(u"shelf_position"));
            out.orders.append(overrideEntry(QLatin1String(prefix) + QStringLiteral("_order"), row.value(u"k"), shelfOrderFields(position),
                                            row.value(u"shelf_position_at"), !position));
        }
    }
    return out;
}

// Removes rows that were deleted before any sync was recorded for them. pending() would otherwise
// send them as deletions of something the service never acknowledged, so this has to run before it
// to have that effect. Live unsynced rows stay.
void dropUnsyncedTombstones(SqlConnection &conn)
{
    conn.transaction([&conn] {
        for (const char *table : {"library_categories", "novel_categories", "book_categories"})
            conn.execute(QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL AND synced_at IS NULL").arg(QLatin1String(table)));
    });
}

// Removes tombstones whose deletion has been acknowledged. With synced_at at 300, one stamped 300
// goes, while one stamped 350 stays, because that is just what pending() still has to send.
// Dropping it earlier would lose the deletion for the other devices.
void purgeSyncedTombstones(SqlConnection &conn)
{
    conn.transaction([&conn] {
        for (const char *table : {"library_categories", "novel_categories", "book_categories"})
            conn.execute(QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL AND synced_at IS NOT NULL AND "
                                        "(client_updated_at IS NULL OR client_updated_at <= synced_at)")
                             .arg(QLatin1String(table)));
    });
}

} // namespace CustomizationSync
