/*
 * Reads and writes the rows of one novel's notes as coroutines over the database. Reads turn each
 * row into a CharacterNote, and find() searches the full list in memory because aliases sit inside
 * a JSON column. save() reads the prior row, removes a renamed one and writes the new one in a
 * single transaction. Each coroutine uses m_db before it first suspends and afterwards only its
 * own parameters and locals, so a caller may drop the repository once the call has returned its
 * task.
 */
#include "features/story/notes/character_notes_repository.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/character_notes_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

namespace {

CharacterNote noteOf(const CharacterNoteLocal &row)
{
    CharacterNote n;
    n.name = row.name;
    n.aliases = decodeNameList(row.aliasesJson);
    n.kind = row.kind;
    n.note = row.note;
    if (row.chapterIdx)
        n.chapterIdx = int(*row.chapterIdx);
    return n;
}

QList<CharacterNote> notesOf(SqlConnection &conn, const QString &familyKey)
{
    const QList<CharacterNoteLocal> rows = conn.selectRows(
        CharacterNotesTable(), QStringLiteral("SELECT * FROM character_notes WHERE family_key = ? ORDER BY name"),
        {sqlText(familyKey)});
    QList<CharacterNote> notes;
    notes.reserve(rows.size());
    for (const CharacterNoteLocal &row : rows)
        notes.append(noteOf(row));
    return notes;
}

} // namespace

CharacterNotesRepository::CharacterNotesRepository(AppDatabase *db)
    : m_db(db ? *db : DatabaseService::instance().db())
{
}

QCoro::Task<QList<CharacterNote>> CharacterNotesRepository::all(QString familyKey)
{
    auto reading = m_db.run([familyKey](SqlConnection &conn) { return notesOf(conn, familyKey); });
    co_return co_await reading;
}

QCoro::Task<std::optional<CharacterNote>> CharacterNotesRepository::find(QString familyKey, QString name)
{
    auto reading = all(familyKey);
    const QList<CharacterNote> notes = co_await reading;
    co_return findCharacterNote(notes, name);
}

std::unique_ptr<QueryWatcher<QList<CharacterNote>>> CharacterNotesRepository::watch(QString familyKey, QObject *parent)
{
    return m_db.watch<QList<CharacterNote>>(
        {QStringLiteral("character_notes")}, [familyKey](SqlConnection &conn) { return notesOf(conn, familyKey); },
        parent);
}

QCoro::Task<CharacterNote> CharacterNotesRepository::save(QString familyKey, CharacterNote note,
                                                          std::optional<QString> previousKey)
{
    const QDateTime now = AppScope::instance().clock().now();
    auto writing = m_db.runInTransaction([familyKey, note, previousKey, now](SqlConnection &conn) {
        const QString key = characterNameKey(note.name);
        QString sql = QStringLiteral("SELECT * FROM character_notes WHERE family_key = ? AND (name_key = ?");
        QList<SqlValue> args{sqlText(familyKey), sqlText(key)};
        if (previousKey) {
            sql += QStringLiteral(" OR name_key = ?");
            args.append(sqlText(*previousKey));
        }
        sql += QLatin1Char(')');
        const QList<CharacterNoteLocal> rows = conn.selectRows(CharacterNotesTable(), sql, args);
        std::optional<CharacterNoteLocal> prior;
        // The row being renamed wins over one already under the new key. Renaming "Mara" to "Mira"
        // when both exist keeps Mara's chapter and creation time, and the upsert then replaces
        // Mira's row.
        for (const CharacterNoteLocal &row : rows) {
            if (previousKey && row.nameKey == *previousKey)
                prior = row;
        }
        // Without a previous key, or when its row is gone, a row under the new key is the prior
        // one, so saving a name again keeps its creation time.
        if (!prior && !rows.isEmpty())
            prior = rows.first();
        // An unchanged key is left to the upsert; the delete is needed only when the key moves, or
        // the old name would stay as a second row.
        if (previousKey && *previousKey != key)
            conn.execute(QStringLiteral("DELETE FROM character_notes WHERE family_key = ? AND name_key = ?"),
                         {sqlText(familyKey), sqlText(*previousKey)});

        CharacterNote stored = note;
        stored.name = cleanCharacterName(note.name);
        // Trimmed before the cut, so outer white space uses up none of the 2000 UTF-16 units.
        stored.note = note.note.trimmed().left(kCharacterNoteMaxLength);
        // The first chapter wins: a row with 3 saved again from chapter 12 keeps 3.
        if (prior && prior->chapterIdx)
            stored.chapterIdx = int(*prior->chapterIdx);
        CharacterNotesCompanion c = CharacterNotesCompanion::insert(familyKey, key, stored.name,
                                                                    prior ? prior->createdAt : now, now);
        c.aliasesJson = Value<QString>(encodeNameList(stored.aliases));
        c.kind = Value<QString>(stored.kind);
        c.note = Value<QString>(stored.note);
        c.chapterIdx = stored.chapterIdx ? Value<qint64>(qint64(*stored.chapterIdx)) : Value<qint64>(std::nullopt);
        conn.execute(CharacterNotesTable().upsert(c));
        return stored;
    });
    co_return co_await writing;
}

// The key is compared as given, so it must be in characterNameKey() form.
QCoro::Task<> CharacterNotesRepository::remove(QString familyKey, QString nameKey)
{
    auto writing = m_db.runInTransaction([familyKey, nameKey](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM character_notes WHERE family_key = ? AND name_key = ?"),
                     {sqlText(familyKey), sqlText(nameKey)});
    });
    co_await writing;
}
