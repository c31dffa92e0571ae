/*
 * Keeps each novel's cast of speaking characters in the database: names, aliases, voices,
 * portraits and per-quote speaker corrections. A row's id is what corrections refer to, so merging
 * moves them to the surviving id and leaves the old one behind as a "#id" alias. Voices set by
 * hand lock the row, and auto-cast writes skip locked rows. A reserved kEveryone row holds a
 * novel-wide voice that new characters copy. Changes that first read a row run in one transaction,
 * while portrait files lie outside it and are therefore written before the row names them and
 * deleted after it stops doing so.
 */
#include "features/tts/data/casting/novel_cast_repository.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/speaker_overrides_table.h"
#include "core/storage/app_paths.h"
#include "core/storage/character_portrait_storage.h"
#include "core/storage/storage_io.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// Equals 20,971,520 bytes; a file of exactly that size is still accepted.
constexpr qint64 kPortraitMaxBytes = 20 * 1024 * 1024;

// Callers append further AND clauses, so the novel key must stay the first bound value.
const QString kSelectNovel = QStringLiteral("SELECT * FROM \"novel_cast_members\" WHERE \"novel_key\" = ?");

NovelCastMembersTable castTable()
{
    return NovelCastMembersTable();
}

// Both columns are needed to hit one row, because the same character id can occur in several
// novels.
SqlFilter rowKey(const QString &novelKey, const QString &characterId)
{
    const NovelCastMembersTable t;
    return SqlFilter::equals(t.novelKey(), novelKey) && SqlFilter::equals(t.characterId(), characterId);
}

std::optional<NovelCastMemberLocal> readRow(SqlConnection &conn, const QString &novelKey, const QString &characterId)
{
    const QList<NovelCastMemberLocal> rows = conn.selectRows(
        castTable(), kSelectNovel + QStringLiteral(" AND \"character_id\" = ?"), {novelKey, characterId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Leaves out the shared-voice row but keeps hidden and locked ones. No order is requested, so a
// caller that needs one must sort or use the query in watchCast.
QList<NovelCastMemberLocal> readCast(SqlConnection &conn, const QString &novelKey)
{
    return conn.selectRows(castTable(), kSelectNovel + QStringLiteral(" AND \"character_id\" <> ?"),
                           {novelKey, NovelCastRepository::kEveryone});
}

// Writes just the fields assigned in the companion, which the partial changes below depend on.
// When no row matches, nothing is written and nothing is reported, so setters called for a
// vanished character simply do nothing.
void update(SqlConnection &conn, const NovelCastMembersCompanion &change, const SqlFilter &where)
{
    conn.execute(castTable().update(change, where));
}

// First occurrences kept, in order.
QStringList unique(const QStringList &items)
{
    QStringList out;
    for (const QString &s : items)
        if (!out.contains(s))
            out << s;
    return out;
}

// Normal speed is stored as NULL, anything else as the number: 1.0 becomes NULL, 1.25 stays 1.25.
// Readers must therefore treat a missing rate as 1.0, as onSharedVoice does.
Value<double> storedRate(double rate)
{
    return rate == 1.0 ? Value<double>(std::nullopt) : Value<double>(rate);
}

// Fills one of the two voice columns, so the voice picked for the other mode survives the update.
// Pitch and rate have a single column each and apply to both modes. The lock is what keeps
// saveAutoCast from replacing the choice.
NovelCastMembersCompanion voiceChange(bool offline, const QString &voiceId, double pitch, double rate)
{
    NovelCastMembersCompanion c;
    if (offline)
        c.voiceId = voiceId;
    else
        c.deviceVoice = voiceId;
    c.pitch = pitch;
    c.rate = storedRate(rate);
    c.locked = true;
    return c;
}

// Assigning std::nullopt writes NULL, unlike leaving a field unassigned, which keeps the stored
// value. Both voice columns are emptied, so unlocking drops the offline and the device choice
// together.
NovelCastMembersCompanion unlockChange()
{
    NovelCastMembersCompanion c;
    c.voiceId = std::nullopt;
    c.deviceVoice = std::nullopt;
    c.pitch = 1.0;
    c.rate = std::nullopt;
    c.locked = false;
    return c;
}

// Takes an optional so that callers can pass on a result that may be none; a missing or rejected
// name ends here without touching the disk.
QCoro::Task<> deletePortrait(std::optional<QString> name)
{
    const std::optional<QString> safe = safePortraitName(name);
    if (!safe)
        co_return;
    auto removing = CharacterPortraitStorage::remove(*safe);
    co_await removing;
}

// Decodes, scales and writes the picked image below the portrait root, through a temporary name.
void writePortrait(const QString &source, const QString &target, const QString &extension)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw PortraitImageError("cannot open the picked image");
    if (in.size() > kPortraitMaxBytes)
        throw PortraitImageError("the picked image is larger than 20 MiB");
    // One byte more than the limit is requested, so a file that grew after the size check, or
    // whose size was reported too low, is still caught by the length of what was read.
    QByteArray bytes = in.read(kPortraitMaxBytes + 1);
    if (bytes.size() > kPortraitMaxBytes)
        throw PortraitImageError("the picked image is larger than 20 MiB");
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Applies the rotation stored in the image's metadata to the pixels, so the width and height
    // compared below are those of the upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw PortraitImageError("the picked file is not an image");
    // Only shrinks, never enlarges, and keeps the proportions: 3000 x 2000 is bound by its width
    // (factor 0.3) and becomes 900 x 600.
    if (image.width() > 900 || image.height() > 1200)
        image = image.scaled(900, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // An extension Qt can read but not write, as with gif, falls back to PNG data. The target
    // keeps its original extension, so the name does not prove the format of the content.
    const QByteArray format = QImageWriter::supportedImageFormats().contains(extension.toLatin1())
        ? extension.toLatin1() : QByteArray("png");
    const QString temporary = target + QStringLiteral(".tmp");
    QFile::remove(temporary);
    {
        // The inner scope closes the file before the rename, since Windows refuses to rename a
        // file that is open. The flush is part of the condition because a save can succeed into
        // the buffer and fail only when the bytes reach the disk.
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, format.constData()) || !out.flush()) {
            out.close();
            QFile::remove(temporary);
            throw PortraitImageError("cannot write the portrait");
        }
    }
    // QFile::rename does not overwrite, so an existing target has to go first or the rename would
    // return false.
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        throw PortraitImageError("cannot write the portrait");
    }
}

} // namespace

// Text that is not a JSON array yields an empty list instead of an error, so one damaged row
// cannot stop the whole cast from loading. Elements that are not strings are turned into text and
// kept, not dropped.
QStringList decodeAliases(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList out;
    for (const QJsonValue &v : doc.array()) {
        switch (v.type()) {
        case QJsonValue::String: out << v.toString(); break;
        case QJsonValue::Null: out << QStringLiteral("null"); break;
        case QJsonValue::Bool: out << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false")); break;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // Whole numbers lose their fraction: 5.0 gives "5", 1.5 gives "1.5". The 9e15 limit
            // lies just below 2^53, up to which a double holds every integer exactly, and keeps
            // the cast to qint64 in range.
            out << (d == std::trunc(d) && std::abs(d) < 9e15 ? QString::number(qint64(d)) : QString::number(d));
            break;
        }
        // Nested arrays and objects are wrapped in an array because QJsonDocument takes no bare
        // value; cutting the first and last character removes that wrapper again, so {"a":1}
        // passes through [{"a":1}] and comes back as {"a":1}.
        default: out << QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        }
    }
    return out;
}

QString encodeAliases(const QStringList &aliases)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(aliases)).toJson(QJsonDocument::Compact));
}

// Entries starting with "#" are ids left by merge, not names, and are held back so that they are
// not taken for something a character is called.
CastEntry castEntryOf(const NovelCastMemberLocal &row)
{
    QStringList aliases;
    for (const QString &a : decodeAliases(row.aliasesJson))
        if (!a.startsWith(u'#'))
            aliases << a;
    return CastEntry{row.characterId, row.name, aliases, row.gender};
}

// Maps the id of each merged character to the row that absorbed it, so a speaker map stored before
// the merge can still be resolved. A lone "#" carries no id and is skipped; if two rows claim the
// same id, the later one in the list wins.
QHash<QString, QString> mergedIdRedirects(const QList<NovelCastMemberLocal> &rows)
{
    QHash<QString, QString> out;
    for (const NovelCastMemberLocal &row : rows)
        for (const QString &a : decodeAliases(row.aliasesJson))
            if (a.startsWith(u'#') && a.size() >= 2)
                out.insert(a.mid(1), row.characterId);
    return out;
}

// One matching voice column is enough, since the shared voice may be set for a single mode. Each
// comparison is guarded by the shared value being present, because two empty optionals compare
// equal and would pass for a match. Pitch and rate must agree too: with the same voice and pitch,
// a row at rate 1.2 against a shared NULL compares 1.2 with 1.0 and counts as the character's own
// setting.
bool onSharedVoice(const NovelCastMemberLocal &row, const NovelCastMemberLocal &shared)
{
    bool sameVoice = false;
    if (shared.voiceId)
        sameVoice = row.voiceId == shared.voiceId;
    if (!sameVoice && shared.deviceVoice)
        sameVoice = row.deviceVoice == shared.deviceVoice;
    return sameVoice && row.pitch == shared.pitch && row.rate.value_or(1.0) == shared.rate.value_or(1.0);
}

// Copies both voice columns as they stand, empty ones included, and locks the row; without the
// lock the next auto-cast would give the newcomer a different voice from the rest.
NovelCastMembersCompanion withSharedVoice(const NovelCastMembersCompanion &companion,
                                          const std::optional<NovelCastMemberLocal> &everyone)
{
    if (!everyone)
        return companion;
    return companion.withVoiceId(everyone->voiceId)
        .withDeviceVoice(everyone->deviceVoice)
        .withPitch(everyone->pitch)
        .withRate(everyone->rate)
        .withLocked(true);
}

// Falls back to "jpg" for anything outside the list: "Face.PNG" gives "png", "face.bmp" gives
// "jpg". A dot in a folder name does no harm, as "/a.b/face" yields "b/face", which is not in the
// list either.
QString portraitExtension(const QString &path)
{
    static const QStringList known = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("gif")};
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("jpg");
    const QString ext = path.mid(dot + 1).toLower();
    return known.contains(ext) ? ext : QStringLiteral("jpg");
}

NovelCastRepository::NovelCastRepository(AppDatabase &db) : m_db(db) {}

// Parameters are taken by value here and in the other coroutines, since a reference could dangle
// once the coroutine is suspended.
QCoro::Task<QList<NovelCastMemberLocal>> NovelCastRepository::cast(QString novelKey)
{
    auto job = m_db.run([novelKey](SqlConnection &conn) { return readCast(conn, novelKey); });
    co_return co_await job;
}

// Characters with the most lines come first, ties by name. The query captures its key by value
// because it runs again after this call has returned.
std::unique_ptr<QueryWatcher<QList<NovelCastMemberLocal>>> NovelCastRepository::watchCast(const QString &novelKey,
                                                                                          QObject *parent)
{
    return m_db.watch<QList<NovelCastMemberLocal>>(
        {QStringLiteral("novel_cast_members")},
        [novelKey](SqlConnection &conn) {
            return conn.selectRows(castTable(),
                                   kSelectNovel + QStringLiteral(" AND \"character_id\" <> ? ORDER BY \"line_count\" "
                                                                 "DESC, \"name\" ASC"),
                                   {novelKey, kEveryone});
        },
        parent);
}

// Yields none while the novel has no shared voice, which is how a listener learns that it was
// cleared.
std::unique_ptr<QueryWatcher<std::optional<NovelCastMemberLocal>>>
NovelCastRepository::watchEveryoneVoice(const QString &novelKey, QObject *parent)
{
    return m_db.watch<std::optional<NovelCastMemberLocal>>(
        {QStringLiteral("novel_cast_members")},
        [novelKey](SqlConnection &conn) { return readRow(conn, novelKey, kEveryone); }, parent);
}

QCoro::Task<std::optional<NovelCastMemberLocal>> NovelCastRepository::row(QString novelKey, QString characterId)
{
    auto job = m_db.run([novelKey, characterId](SqlConnection &conn) { return readRow(conn, novelKey, characterId); });
    co_return co_await job;
}

// Corrections count only for the exact text they were made on: quote numbers shift when a
// chapter's text changes, so a different hash finds nothing rather than the wrong quotes.
QCoro::Task<QMap<int, QString>> NovelCastRepository::overrides(QString novelKey, int chapterIdx, QString textHash)
{
    auto job = m_db.run([novelKey, chapterIdx, textHash](SqlConnection &conn) {
        QMap<int, QString> out;
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT \"qid\", \"speaker_id\" FROM \"speaker_overrides\" WHERE \"novel_key\" = ? AND "
                           "\"chapter_idx\" = ? AND \"text_hash\" = ?"),
            {novelKey, qint64(chapterIdx), textHash});
        for (const SqlRow &r : rows) {
            const SqlValue qid = r.value(u"qid");
            const SqlValue speaker = r.value(u"speaker_id");
            // SQLite columns may hold values of another type; such rows are passed over, as
            // std::get would throw on them.
            if (std::holds_alternative<qint64>(qid) && std::holds_alternative<QString>(speaker))
                out.insert(int(std::get<qint64>(qid)), std::get<QString>(speaker));
        }
        return out;
    });
    co_return co_await job;
}

// Adds unknown characters and enriches known ones without undoing what is already there. Each
// record is looked up inside the transaction, so a second record with the same id finds the row
// the first one inserted and is merged into it.
QCoro::Task<> NovelCastRepository::upsertCharacters(QString novelKey, QList<NewCastRecord> records)
{
    if (records.isEmpty())
        co_return;
    auto job = m_db.runInTransaction([novelKey, records, clock = now](SqlConnection &conn) {
        const std::optional<NovelCastMemberLocal> everyone = readRow(conn, novelKey, kEveryone);
        for (const NewCastRecord &r : records) {
            const std::optional<NovelCastMemberLocal> existing = readRow(conn, novelKey, r.id);
            const QDateTime stamp = clock();
            if (!existing) {
                NovelCastMembersCompanion c = NovelCastMembersCompanion::insert(novelKey, r.id, r.name, stamp);
                c.aliasesJson = encodeAliases(r.aliases);
                c.gender = r.gender;
                c.ageBand = r.age;
                conn.execute(castTable().insert(withSharedVoice(c, everyone)));
                continue;
            }
            // Stored aliases come first and keep their order, "#" ids included, which must survive
            // here for mergedIdRedirects to work. The row's own name is taken out so that it is
            // not listed as its own alias.
            QStringList aliases = unique(decodeAliases(existing->aliasesJson) + r.aliases);
            aliases.removeAll(existing->name);
            NovelCastMembersCompanion c;
            c.aliasesJson = encodeAliases(aliases);
            // Fills gaps only: a known gender or age band is kept even when the new record
            // disagrees, and the stored name is not touched at all.
            if (existing->gender == u"u" && r.gender != u"u")
                c.gender = r.gender;
            if (existing->ageBand.isEmpty() && !r.age.isEmpty())
                c.ageBand = r.age;
            c.updatedAt = stamp;
            update(conn, c, rowKey(novelKey, r.id));
        }
    });
    co_await job;
}

// Adds a chapter's lines to the totals of characters that already have a row; other ids in the
// counts are ignored.
QCoro::Task<> NovelCastRepository::addLineCounts(QString novelKey, int chapterIdx, QHash<QString, int> counts)
{
    if (counts.isEmpty())
        co_return;
    auto job = m_db.runInTransaction([novelKey, chapterIdx, counts](SqlConnection &conn) {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const std::optional<NovelCastMemberLocal> existing = readRow(conn, novelKey, it.key());
            // Keeps a replayed chapter from counting twice. With lastSeenChapter at 5, chapters 5
            // and 3 are skipped and 6 is added, so a chapter first visited after a later one is
            // not counted for that character either.
            if (!existing || existing->lastSeenChapter >= chapterIdx)
                continue;
            NovelCastMembersCompanion c;
            c.lineCount = existing->lineCount + it.value();
            c.lastSeenChapter = qint64(chapterIdx);
            update(conn, c, rowKey(novelKey, it.key()));
        }
    });
    co_await job;
}

QCoro::Task<> NovelCastRepository::saveAutoCast(QString novelKey, QHash<QString, CastChoice> choices, bool offline)
{
    // Unchanged choices are dropped before the database is involved, so a plan that alters nothing
    // costs no write and wakes no watcher.
    choices.removeIf([](const auto &it) { return !it.value().changed; });
    if (choices.isEmpty())
        co_return;
    auto job = m_db.runInTransaction([novelKey, choices, offline](SqlConnection &conn) {
        const NovelCastMembersTable t;
        for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
            NovelCastMembersCompanion c;
            c.pitch = it->pitch;
            if (offline)
                c.voiceId = it->voiceId;
            else
                c.deviceVoice = it->voiceId;
            // The lock is tested in the UPDATE itself, so a voice the user picked after the
            // choices were computed is not overwritten. Hidden rows get no such test here.
            update(conn, c, rowKey(novelKey, it.key()) && SqlFilter::equals(t.locked(), qint64(0)));
        }
    });
    co_await job;
}

QCoro::Task<> NovelCastRepository::setVoice(QString novelKey, QString characterId, bool offline, QString voiceId,
                                            double pitch, double rate)
{
    NovelCastMembersCompanion c = voiceChange(offline, voiceId, pitch, rate);
    c.updatedAt = now();
    auto job = m_db.run([novelKey, characterId, c](SqlConnection &conn) { update(conn, c, rowKey(novelKey, characterId)); });
    co_await job;
}

// Clears the voice along with the lock, which leaves the row open to the next saveAutoCast.
QCoro::Task<> NovelCastRepository::unlockVoice(QString novelKey, QString characterId)
{
    auto job = m_db.run([novelKey, characterId](SqlConnection &conn) { update(conn, unlockChange(), rowKey(novelKey, characterId)); });
    co_await job;
}

QCoro::Task<> NovelCastRepository::setHidden(QString novelKey, QString characterId, bool hidden)
{
    NovelCastMembersCompanion c;
    c.hidden = hidden;
    auto job = m_db.run([novelKey, characterId, c](SqlConnection &conn) { update(conn, c, rowKey(novelKey, characterId)); });
    co_await job;
}

// Overwrites every row of the novel, individually chosen and hidden ones as well, and locks them
// all. Only the column of the given mode changes, so a shared voice for the other mode stays in
// place.
QCoro::Task<> NovelCastRepository::setVoiceForEveryone(QString novelKey, bool offline, QString voiceId, double pitch,
                                                       double rate)
{
    NovelCastMembersCompanion c = voiceChange(offline, voiceId, pitch, rate);
    c.updatedAt = now();
    auto job = m_db.runInTransaction([novelKey, c](SqlConnection &conn) {
        const NovelCastMembersTable t;
        // Checked first because the update below also covers an existing shared row; only when
        // there was none is it inserted, with an empty name and hidden, since it stands for no
        // character.
        const bool exists = readRow(conn, novelKey, kEveryone).has_value();
        update(conn, c, SqlFilter::equals(t.novelKey(), novelKey));
        if (!exists) {
            NovelCastMembersCompanion row = c.withNovelKey(novelKey).withCharacterId(kEveryone).withName(QString()).withHidden(true);
            conn.execute(castTable().insert(row));
        }
    });
    co_await job;
}

// Takes the shared voice back from the rows that still carry it. A character whose voice, pitch or
// rate was changed afterwards no longer matches and keeps its setting and lock; one given exactly
// the shared values by hand cannot be told apart and is unlocked too.
QCoro::Task<> NovelCastRepository::clearVoiceForEveryone(QString novelKey)
{
    auto job = m_db.runInTransaction([novelKey](SqlConnection &conn) {
        const std::optional<NovelCastMemberLocal> shared = readRow(conn, novelKey, kEveryone);
        if (!shared)
            return;
        conn.execute(QStringLiteral("DELETE FROM \"novel_cast_members\" WHERE \"novel_key\" = ? AND \"character_id\" = ?"),
                     {novelKey, kEveryone});
        for (const NovelCastMemberLocal &row : readCast(conn, novelKey))
            if (row.locked && onSharedVoice(row, *shared))
                update(conn, unlockChange(), rowKey(novelKey, row.characterId));
    });
    co_await job;
}

// Folds one character into another, whose id, name, voice and lock stay. The early return matters:
// with equal ids the row would be updated and then deleted. The job's result is the portrait file
// left without an owner, if there is one.
QCoro::Task<> NovelCastRepository::merge(QString novelKey, QString fromId, QString intoId)
{
    if (fromId == intoId)
        co_return;
    auto job = m_db.runInTransaction([novelKey, fromId, intoId, stamp = now()](SqlConnection &conn) -> std::optional<QString> {
        const std::optional<NovelCastMemberLocal> from = readRow(conn, novelKey, fromId);
        const std::optional<NovelCastMemberLocal> into = readRow(conn, novelKey, intoId);
        if (!from || !into)
            return std::nullopt;
        // Say "bob" (Bob, aliases Rob and #b2) goes into "robert" (Robert, no aliases): the result
        // is Bob, Rob, #b2, #bob. Because #b2 is carried along, an id merged earlier leads
        // straight to the last survivor and needs no chain of lookups.
        QStringList aliases = unique(decodeAliases(into->aliasesJson) + QStringList{from->name}
                                     + decodeAliases(from->aliasesJson) + QStringList{u'#' + fromId});
        aliases.removeAll(into->name);
        NovelCastMembersCompanion c;
        c.aliasesJson = encodeAliases(aliases);
        c.lineCount = into->lineCount + from->lineCount;
        if (into->gender == u"u")
            c.gender = from->gender;
        // The file itself is not copied; the surviving row takes over its name, so it must not be
        // deleted afterwards.
        if (!into->portraitPath && from->portraitPath)
            c.portraitPath = from->portraitPath;
        c.updatedAt = stamp;
        update(conn, c, rowKey(novelKey, intoId));
        conn.execute(QStringLiteral("DELETE FROM \"novel_cast_members\" WHERE \"novel_key\" = ? AND \"character_id\" = ?"),
                     {novelKey, fromId});
        // Without this the user's corrections would point to an id whose row has just been
        // deleted.
        conn.execute(QStringLiteral("UPDATE \"speaker_overrides\" SET \"speaker_id\" = ? WHERE \"novel_key\" = ? AND "
                                    "\"speaker_id\" = ?"),
                     {intoId, novelKey, fromId});
        // Both had a picture: the merged one's file is no longer named by any row.
        if (into->portraitPath && from->portraitPath && *into->portraitPath != *from->portraitPath)
            return from->portraitPath;
        return std::nullopt;
    });
    const std::optional<QString> orphan = co_await job;
    // Runs after the transaction has finished: if it had been rolled back, the row would still
    // name this file.
    auto removing = deletePortrait(orphan);
    co_await removing;
}

// Changes the displayed name only; the id stays, so corrections and stored maps remain valid. A
// blank or unchanged name is ignored.
QCoro::Task<> NovelCastRepository::rename(QString novelKey, QString characterId, QString newName)
{
    auto job = m_db.runInTransaction([novelKey, characterId, name = newName.trimmed(), stamp = now()](SqlConnection &conn) {
        const std::optional<NovelCastMemberLocal> existing = readRow(conn, novelKey, characterId);
        if (!existing || name.isEmpty() || name == existing->name)
            return;
        // The old name becomes an alias so it is still recognised, and the new one stops being an
        // alias: Tom with alias Thomas, renamed to Thomas, ends up with alias Tom.
        QStringList aliases = unique(decodeAliases(existing->aliasesJson) + QStringList{existing->name});
        aliases.removeAll(name);
        NovelCastMembersCompanion c;
        c.name = name;
        c.aliasesJson = encodeAliases(aliases);
        c.updatedAt = stamp;
        update(conn, c, rowKey(novelKey, characterId));
    });
    co_await job;
}

// Replaces any value, unlike upsertCharacters. Setting "u" therefore lets a later record fill the
// gender in again. Voice and lock are left alone.
QCoro::Task<> NovelCastRepository::setGender(QString novelKey, QString characterId, QString gender)
{
    NovelCastMembersCompanion c;
    c.gender = gender;
    c.updatedAt = now();
    auto job = m_db.run([novelKey, characterId, c](SqlConnection &conn) { update(conn, c, rowKey(novelKey, characterId)); });
    co_await job;
}

// Writes the new file first, then points the row at it, then removes the old file, so a failure on
// the way leaves the previous portrait in use. The time in the file name keeps the new picture
// from landing on the old one.
QCoro::Task<> NovelCastRepository::setPortrait(QString novelKey, QString characterId, QString pickedFile)
{
    const QDateTime stamp = now();
    const QString name = CharacterPortraitStorage::buildFilename(novelKey, characterId, portraitExtension(pickedFile),
                                                                 stamp.toMSecsSinceEpoch());
    const QString root = CharacterPortraitStorage::root();
    const QString target = AppPaths::confine(root, CharacterPortraitStorage::pathFor(name));
    const QString extension = portraitExtension(pickedFile);
    auto writing = StorageIo::run([pickedFile, target, extension] { writePortrait(pickedFile, target, extension); });
    co_await writing;
    // written stays false when the character's row no longer exists, in which case the new file
    // has no owner.
    struct Outcome {
        bool written = false;
        std::optional<QString> previous;
    };
    Outcome outcome;
    // The exception is kept and rethrown later because C++ does not allow co_await inside a catch
    // block, and the new file has to be removed first.
    std::exception_ptr failure;
    try {
        auto job = m_db.runInTransaction([novelKey, characterId, name, stamp](SqlConnection &conn) {
            Outcome o;
            const std::optional<NovelCastMemberLocal> existing = readRow(conn, novelKey, characterId);
            if (!existing)
                return o;
            o.previous = existing->portraitPath;
            NovelCastMembersCompanion c;
            c.portraitPath = name;
            c.updatedAt = stamp;
            update(conn, c, rowKey(novelKey, characterId));
            o.written = true;
            return o;
        });
        outcome = co_await job;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !outcome.written) {
        auto removing = deletePortrait(name);
        co_await removing;
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // If both names were equal, deleting the previous portrait would remove the one just written.
    if (outcome.previous && *outcome.previous != name) {
        auto removing = deletePortrait(outcome.previous);
        co_await removing;
    }
}

// The row lets go of the name before the file is deleted; the other way round, a failed update
// would leave it naming a missing picture.
QCoro::Task<> NovelCastRepository::clearPortrait(QString novelKey, QString characterId)
{
    auto job = m_db.runInTransaction([novelKey, characterId, stamp = now()](SqlConnection &conn) -> std::optional<QString> {
        const std::optional<NovelCastMemberLocal> existing = readRow(conn, novelKey, characterId);
        if (!existing || !existing->portraitPath)
            return std::nullopt;
        NovelCastMembersCompanion c;
        c.portraitPath = std::nullopt;
        c.updatedAt = stamp;
        update(conn, c, rowKey(novelKey, characterId));
        return existing->portraitPath;
    });
    const std::optional<QString> old = co_await job;
    auto removing = deletePortrait(old);
    co_await removing;
}

// Collects the names in use across all novels, hidden characters included.
QCoro::Task<QSet<QString>> NovelCastRepository::portraitFiles()
{
    auto job = m_db.run([](SqlConnection &conn) {
        QSet<QString> out;
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT \"portrait_path\" FROM \"novel_cast_members\" WHERE \"portrait_path\" IS NOT NULL"));
        for (const SqlRow &r : rows) {
            const SqlValue v = r.value(u"portrait_path");
            if (const QString *name = std::get_if<QString>(&v))
                out.insert(*name);
        }
        return out;
    });
    co_return co_await job;
}

// Returns the id the new row received, which can differ from the one derived from the name. The
// gender starts as "u", so a later upsertCharacters record for that id can fill it in.
QCoro::Task<QString> NovelCastRepository::addCharacter(QString novelKey, QString name)
{
    auto job = m_db.runInTransaction([novelKey, name = name.trimmed(), stamp = now()](SqlConnection &conn) {
        const std::optional<NovelCastMemberLocal> everyone = readRow(conn, novelKey, kEveryone);
        const QString base = castIdFor(name);
        QString id = base;
        // Tries the plain id, then counts up from 2: with "anna" and "anna_2" taken, the result is
        // "anna_3". Searching and inserting share one transaction, so the id found free is still
        // free when it is used.
        for (int n = 2; readRow(conn, novelKey, id); ++n)
            id = base + u'_' + QString::number(n);
        NovelCastMembersCompanion c = NovelCastMembersCompanion::insert(novelKey, id, name, stamp);
        c.gender = QStringLiteral("u");
        conn.execute(castTable().insert(withSharedVoice(c, everyone)));
        return id;
    });
    co_return co_await job;
}

// An upsert, so correcting the same quote again replaces the earlier answer instead of adding a
// second one. The hash must be that of the text the quote number was taken from, or overrides will
// not find the row. Whether speakerId has a cast row is not checked.
QCoro::Task<> NovelCastRepository::setOverride(int chapterIdx, QString novelKey, int qid, QString speakerId, QString textHash)
{
    const SpeakerOverridesCompanion c =
        SpeakerOverridesCompanion::insert(novelKey, qint64(chapterIdx), textHash, qint64(qid), speakerId, now());
    auto job = m_db.run([c](SqlConnection &conn) { conn.execute(SpeakerOverridesTable().upsert(c)); });
    co_await job;
}
