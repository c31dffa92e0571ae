/*
 * Sets up throwaway installations with a real database and real storage folders, so tests can
 * export, damage and restore backups end to end. A test typically fills one BackupInstall with
 * fillLibrary, writes an archive with exportTo, passes that path to restoreFrom on a second one,
 * then compares tablesText() and files(). The two installations share the stores' process-wide
 * roots, so whichever called activate() last owns them. ArchiveBuilder makes hand-built archives
 * for the cases an export does not produce, while backupError, entryBytes and fileHeldOpen check
 * the outcome.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/character_portrait_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/reader_background_storage.h"
#include "core/storage/reader_font_storage.h"
#include "features/backup/data/backup_export_service.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/backup/domain/backup_error.h"
#include "support/database_closer.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stay in the global
// namespace beside Qt's types. Without them a failed comparison would show a string as a list of
// its elements.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// A line break between the items keeps long path lists readable: two items a and b print as "[a",
// then "  b]" on the next line.
inline void PrintTo(const QStringList &s, std::ostream *os)
{
    *os << "[" << s.join(QStringLiteral("\n  ")).toStdString() << "]";
}

// One installation: its data folder, its database and its storage directories. Only one is active at a time
// (the stores' roots are process-wide).
struct BackupInstall
{
    // Declared before `db` on purpose. The database path is built from this folder, and members
    // are destroyed in reverse order, so the database object is gone before the folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;

    // The data folder is a new folder in `parentDir` (the system's temporary folder when not given), removed
    // with the installation.
    explicit BackupInstall(const QString &parentDir = {})
        : dir((parentDir.isEmpty() ? QDir::tempPath() : parentDir) + QStringLiteral("/velmora-install-XXXXXX")),
          db(std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("quill_nest.sqlite"))))
    {
        // Like a fresh installation, the stores' directories do not exist until something is written there.
        activate();
        // Waits for one statement, so the database has already handled a query when the
        // constructor returns.
        exec(QStringLiteral("SELECT 1"));
    }
    // The body runs before the members are destroyed, so the database is closed while its object
    // and folder still exist. The stores' roots are not reset: they keep naming this folder until
    // another installation is activated.
    ~BackupInstall() { closeDatabase(*db); }

    // Joins names without creating or checking anything; `sub` has to be relative to the data
    // folder.
    QString path(const QString &sub) const { return dir.filePath(sub); }
    // Runs from the constructor, exportTo and restoreFrom. With two installations alive, the one
    // built last is active, so a test that uses the stores directly for the other must call this
    // first. The folder names here match the list in files(); a new store belongs in both.
    void activate() const
    {
        ChapterStorage::setRootForTests(path(QStringLiteral("chapters")));
        BookStorage::setRootForTests(path(QStringLiteral("books")));
        NovelCoverStorage::setRootForTests(path(QStringLiteral("novel_covers")));
        CharacterPortraitStorage::setRootForTests(path(QStringLiteral("character_portraits")));
        ReaderBackgroundStorage::setRootForTests(path(QStringLiteral("reader_bg")));
        ReaderFontStorage::setRootForTests(path(QStringLiteral("reader_fonts")));
    }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db->execute(sql, args)); }
    QList<SqlRow> select(const QString &sql, const QList<SqlValue> &args = {}) { return runTask(db->select(sql, args)); }
    // Takes the first row and the column names() lists first, ignoring the rest. A query without
    // rows gives a default SqlValue, so use select() when a missing row has to be told apart from
    // a value.
    SqlValue value(const QString &sql, const QList<SqlValue> &args = {})
    {
        const QList<SqlRow> rows = select(sql, args);
        return rows.isEmpty() ? SqlValue{} : rows.first().value(rows.first().names().first());
    }
    void writeFile(const QString &rel, const QByteArray &bytes) const
    {
        const QString p = path(rel);
        // Creates the parent folders on demand, since the constructor leaves the storage folders
        // absent.
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        // ASSERT_TRUE needs a function returning void, and a failure leaves this helper but not
        // the calling test, which runs on with the failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file below the storage directories (not the database): path → content digest.
    QMap<QString, QByteArray> files() const
    {
        // Keys are relative to the data folder, such as chapters/royal_abc/0.txt, and the map is
        // sorted, so results from two installations compare directly. A storage folder that does
        // not exist adds nothing, which gives an empty map for a fresh installation.
        QMap<QString, QByteArray> out;
        for (const char *sub : {"chapters", "books", "novel_covers", "character_portraits", "reader_bg", "reader_fonts"}) {
            // Hidden and system entries count too, so a leftover file whose name starts with a dot
            // shows up as a difference.
            QDirIterator it(path(QString::fromLatin1(sub)), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                out.insert(QDir(dir.path()).relativeFilePath(file), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
            }
        }
        return out;
    }
    // The whole content of the restorable tables, as text, for before/after comparisons.
    QString tablesText()
    {
        QString out;
        // A table missing from this list is not compared. installed_tts_models is one: fillLibrary
        // puts a row there, but it does not appear in the text.
        for (const char *table : {"novels", "chapters", "reading_progress", "bookmarks", "highlights", "chapter_notes",
                                  "saved_words", "library_categories", "novel_categories", "daily_stats",
                                  "daily_hour_stats", "cultivation_days", "cultivation_credits", "achievement_unlocks",
                                  "achievement_days", "achievement_counters", "source_favorites", "user_books",
                                  "book_sections", "book_progresses", "book_categories", "novel_cast_members",
                                  "speaker_overrides", "novel_glossary_terms", "character_notes", "reader_prefs"}) {
            out += QLatin1String(table) + QLatin1Char('\n');
            // SELECT * brings a newly added column into the comparison by itself. Ordering by
            // rowid makes the text repeatable, but also means that the same rows inserted in
            // another order compare as different; a listed table must have a rowid.
            for (const SqlRow &row : select(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QLatin1String(table)))) {
                for (const QString &name : row.names())
                    out += name + QLatin1Char('=') + sqlValueText(row.value(name)) + QLatin1Char(';');
                out += QLatin1Char('\n');
            }
        }
        return out;
    }
    QString exportTo(const QString &target, std::optional<BackupSelection> selection = std::nullopt,
                     const std::optional<QString> &deviceId = QStringLiteral("device-a"), bool audiobookFiles = false)
    {
        // Another installation may have been activated since this one was built, and the export
        // would then find the stores pointing at that one's files.
        activate();
        BackupExportRequest request;
        request.target = target;
        // Staging sits inside the data folder but outside the storage folders, so anything left
        // there does not appear in files().
        request.stagingDir = path(QStringLiteral("job/staging"));
        request.appVersion = QStringLiteral("1.0+1");
        request.crossDeviceId = deviceId;
        request.selection = selection;
        request.includeAudiobookFiles = audiobookFiles;
        return runTask(BackupExportService::exportArchive(*db, request));
    }
    BackupRestoreSummary restoreFrom(const QString &archive, BackupRestoreMode mode, bool prefs = true,
                                     const std::optional<QString> &ownId = QStringLiteral("device-b"),
                                     std::function<qint64(const QString &)> freeBytes = {})
    {
        // Also leaves this installation active afterwards, so later store calls in the test reach
        // the restored files.
        activate();
        std::shared_ptr<BackupReader> reader(BackupReader::open(archive));
        BackupRestoreRequest request;
        // The default ids differ, device-a in exportTo and device-b here, so a plain round trip
        // looks like a move to another device. Pass device-a as `ownId` to restore on the
        // exporting device.
        request.options = {mode, prefs};
        request.ownCrossDeviceId = ownId;
        request.dataDir = dir.path();
        // Empty by default; a test can pass a function that reports a chosen number of free bytes
        // for a path.
        request.freeBytes = std::move(freeBytes);
        return runTask(BackupRestoreService::restore(*db, reader, request));
    }
};

// Does not parse or check the text, and reads it as Latin-1, so it suits plain ASCII timestamps.
inline QString iso(const char *text)
{
    return QString::fromLatin1(text);
}

// A library that fills every backed-up table: NULLs, empty lists, emoji, a key with a colon, a device-local
// novel, and a file of every kind.
inline void fillLibrary(BackupInstall &lib)
{
    const qint64 t0 = 1740816930; // 2025-03-01T08:15:30Z
    // Lets the statements below be plain literals. QString reads them as UTF-8, which keeps the
    // emoji and the Chinese term intact.
    auto x = [&](const QString &sql, const QList<SqlValue> &args = {}) { lib.exec(sql, args); };
    // Mixes '[]', '' and NULL in one row so that a round trip which blurs them is noticed. The two
    // times differ by 60 seconds, which exposes swapped columns, and the cover path names the file
    // written to novel_covers further down.
    x("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, tags, synopsis, custom_title, source_variants, custom_cover_path) "
      "VALUES ('royal:abc', 'Dragon 🐉 Road', 'Ann', ?, ?, '[]', '', NULL, '[\"a\",\"b\"]', 'royal_abc_1.jpg')", {sqlInt(t0), sqlInt(t0 + 60)});
    x("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, synopsis) VALUES ('site:two', 'Two', '', ?, ?, 'A tale')",
      {sqlInt(t0), sqlInt(t0)});
    x("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('local:welcome', 'Welcome', 'Us', ?, ?)",
      {sqlInt(t0), sqlInt(t0)});
    // Rows with is_downloaded 1 have a content_path matching a file written just below; the others
    // have an empty path and no file. The colon in a key becomes an underscore in its folder:
    // royal:abc is stored under royal_abc.
    x("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES "
      "('royal:abc', 0, 'One', 'royal_abc/0.txt', 1, ?), ('royal:abc', 1, 'Two 🐉', 'royal_abc/1.txt', 1, ?), "
      "('royal:abc', 2, 'Three', '', 0, ?), ('site:two', 0, 'Only', '', 0, ?), "
      "('local:welcome', 0, 'Hello', 'local_welcome/0.txt', 1, ?)",
      {sqlInt(t0), sqlInt(t0), sqlInt(t0), sqlInt(t0), sqlInt(t0)});
    lib.writeFile("chapters/royal_abc/0.txt", "first chapter 🐉\n");
    // 70000 bytes exceed 64 KiB (65536), so copying through a buffer of that size needs a second
    // round for the last 4464 bytes.
    lib.writeFile("chapters/royal_abc/1.txt", QByteArray(70000, 'x'));
    // No chapters row names this file, so it can be found only by walking the folder.
    lib.writeFile("chapters/royal_abc/meta.json", "{\"k\":1}");
    lib.writeFile("chapters/local_welcome/0.txt", "welcome");
    x("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at, synced_at) "
      "VALUES ('royal:abc', 1, 0.25, ?, ?, ?), ('local:welcome', 0, 0.5, ?, NULL, NULL)",
      {sqlInt(t0), sqlInt(t0), sqlInt(t0), sqlInt(t0)});
    // Covers both uuid cases, empty and set, and both client_updated_at cases. Arguments fill the
    // marks from left to right, so t0 + 1 is the created_at of the second bookmark.
    x("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid, client_updated_at) "
      "VALUES ('royal:abc', 0, 0.5, 'mark ✨', ?, '', ?), ('royal:abc', 1, 0.1, '', ?, 'u-bm', NULL)",
      {sqlInt(t0), sqlInt(t0), sqlInt(t0 + 1)});
    x("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, created_at, snippet, uuid, text_rev) "
      "VALUES ('royal:abc', 0, 1, 5, 'yellow', 'n', ?, 'first', '', NULL)", {sqlInt(t0)});
    x("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES ('royal:abc', 0, 'note', ?)", {sqlInt(t0)});
    x("INSERT INTO saved_words (word, lang, novel_key, created_at, uuid) VALUES ('drake', 'en', '', ?, ''), ('road', 'en', 'royal:abc', ?, 'w2')",
      {sqlInt(t0), sqlInt(t0)});
    x("INSERT INTO library_categories (uuid, name, color, position, created_at) VALUES ('c1', 'Fav', '#fff', 0, ?), ('c2', 'Later', '#000', 1, ?)",
      {sqlInt(t0), sqlInt(t0)});
    x("INSERT INTO novel_categories (novel_key, category_uuid, created_at) VALUES ('royal:abc', 'c1', ?)", {sqlInt(t0)});
    // device-c is neither of the default ids used by exportTo and restoreFrom, so this row stands
    // for a third device.
    x("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
      "VALUES ('', 20250301, 'royal:abc', 3, 600, 2000, 0, 0), ('device-c', 20250301, '', 1, 10, 20, 0, 0)");
    x("INSERT INTO daily_hour_stats (day_key, hour, seconds) VALUES (20250301, 21, 300)");
    x("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, backfilled, dirty) VALUES ('', 20250301, 900, 100, 120, 0, 0)");
    x("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES ('royal:abc', 0, 500, 20250301, 0)");
    x("INSERT INTO achievement_unlocks (id, unlocked_at, celebrated, seen, backfilled) VALUES ('first_read', ?, 0, 1, 0)", {sqlInt(t0)});
    x("INSERT INTO achievement_days (kind, day_key) VALUES ('read', 20250301)");
    // The near-identical names test prefix matching: in SQL the pattern LIKE 'retro_%' also
    // matches retrox, because an unescaped underscore stands for any one character.
    x("INSERT INTO achievement_counters (\"key\", value) VALUES ('streak', 4), ('retro_done', 1), ('retro_intro', 1), ('retrox', 2)");
    x("INSERT INTO source_favorites (source_host, position, added_at) VALUES ('a.example', 0, ?)", {sqlInt(t0)});
    x("INSERT INTO installed_tts_models (model_id, engine, name, language, local_path, size_bytes, catalog_version, checksum_sha256, installed_at) "
      "VALUES ('m1', 'vits', 'Amy', 'en', '/x', 1, 1, 'ab', ?)", {sqlInt(t0)});
    // The import names the cover it stored by its whole path.
    x("INSERT INTO user_books (book_key, title, format, created_at, author, custom_tags, cover_url) VALUES ('book:x1', 'Owned', 'epub', ?, NULL, '[]', ?)",
      {sqlInt(t0), sqlText(lib.path("books/book_x1/cover.jpg"))});
    x("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES ('book:x1', 0, 'S0', 'book_x1/sections/0.txt', 1, ?)",
      {sqlInt(t0)});
    lib.writeFile("books/book_x1/sections/0.txt", "section text");
    // The cover_url above holds this file's full path, including the installation's own folder, so
    // the same text cannot name the copy in another installation. The length is explicit: two raw
    // bytes plus the four letters.
    lib.writeFile("books/book_x1/cover.jpg", QByteArray("\xff\xd8jpeg", 6));
    x("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, tts_word_offset, updated_at) VALUES ('book:x1', 0, 0.3, 7, ?)", {sqlInt(t0)});
    x("INSERT INTO book_categories (book_key, category_uuid, created_at) VALUES ('book:x1', 'c2', ?)", {sqlInt(t0)});
    x("INSERT INTO novel_cast_members (novel_key, character_id, name, updated_at, portrait_path, rate) VALUES ('royal:abc', 'ch1', 'Kai', ?, 'p1.png', NULL)",
      {sqlInt(t0)});
    lib.writeFile("novel_covers/royal_abc_1.jpg", "cover");
    lib.writeFile("character_portraits/p1.png", "portrait");
    lib.writeFile("reader_bg/paper.jpg", "background");
    lib.writeFile("reader_fonts/fam1/font.ttf", "font");
    // Must agree with the font file above: the id is the folder name, `file` is its name, and
    // `bytes` is 4 because the content is "font".
    lib.writeFile("reader_fonts/fam1/meta.json",
                  R"({"id":"fam1","family":"Fam","displayName":"Fam","addedAt":"2025-03-01T08:15:30.000Z",)"
                  R"("faces":[{"file":"font.ttf","weight":400,"italic":false,"variable":false,"bytes":4}],"scripts":["Latin"]})");
    x("INSERT INTO speaker_overrides (novel_key, chapter_idx, text_hash, qid, speaker_id, updated_at) VALUES ('royal:abc', 0, 'h', 1, 'ch1', ?)",
      {sqlInt(t0)});
    x("INSERT INTO novel_glossary_terms (novel_key, lang, source, target, updated_at) VALUES ('royal:abc', 'en', '龍', 'dragon', ?)", {sqlInt(t0)});
    x("INSERT INTO character_notes (family_key, name_key, name, created_at, updated_at) VALUES ('royal:abc', 'kai', 'Kai', ?, ?)",
      {sqlInt(t0), sqlInt(t0)});
    // An UPDATE, so it relies on the row with id 1 already being there. The values point at other
    // fixtures: m1 is the installed model, and file:paper.jpg the image in reader_bg.
    x("UPDATE reader_prefs SET font_size = 21, ai_provider = 'gemini', ai_base_url = 'https://local.example/v1', tts_offline_active_model_id = 'm1', bg_image = 'file:paper.jpg' WHERE id = 1");
}

// Builds an archive entry by entry with libzip (tests need names and attributes the writer never makes).
class ArchiveBuilder
{
public:
    // Entries are only collected here, in call order; write() turns them into an archive.
    void add(const QString &name, const QByteArray &bytes) { m_entries.append({name, bytes, false}); }
    // A zip symlink is an entry whose content is the target and whose mode has the link type:
    // octal 0120000 for the type plus 0777 for the permissions. The link flag keeps it out of the
    // manifest's digests.
    void addLink(const QString &name, const QByteArray &target) { m_entries.append({name, target, true, 0120777u}); }
    // An entry kept uncompressed (so a test can damage its bytes in the file).
    void addStored(const QString &name, const QByteArray &bytes) { m_entries.append({name, bytes, false, 0, true}); }
    // An entry whose Unix attributes carry only these mode bits.
    void addWithMode(const QString &name, const QByteArray &bytes, quint32 mode) { m_entries.append({name, bytes, false, mode}); }
    // A valid manifest over the JSON entries added so far (digests of their bytes).
    void addManifest(QJsonObject extra = {})
    {
        // Call this after adding the JSON entries, since later ones get no digest. Other kinds of
        // entry, such as images, are not listed, nor is the manifest, which is appended after the
        // loop.
        QJsonObject entries;
        for (const Entry &e : m_entries) {
            if (!e.link && (e.name.endsWith(QStringLiteral(".ndjson")) || e.name.endsWith(QStringLiteral(".json"))))
                entries.insert(e.name, QString::fromLatin1(QCryptographicHash::hash(e.bytes, QCryptographicHash::Sha256).toHex()));
        }
        QJsonObject m{{"formatVersion", 1}, {"createdAt", "2025-03-01T08:15:30.000Z"},
                      {"checksum", QJsonObject{{"algo", "sha256"}, {"entries", entries}}}};
        // Replaces whole top-level keys without merging: an extra formatVersion takes the place of
        // 1, and an extra checksum drops the digests computed above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            m.insert(it.key(), it.value());
        add(QStringLiteral("manifest.json"), QJsonDocument(m).toJson(QJsonDocument::Compact));
    }
    QString write(const QString &path) const
    {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const Entry &e : m_entries) {
            // libzip takes the buffer only when it holds bytes: an empty entry gets none.
            void *copy = nullptr;
            if (!e.bytes.isEmpty()) {
                // The buffer must come from malloc, because the last argument of zip_source_buffer
                // hands it to libzip, which releases it with free(). libzip reads it as late as
                // zip_close, so it must not be freed in this loop.
                copy = std::malloc(size_t(e.bytes.size()));
                std::memcpy(copy, e.bytes.constData(), size_t(e.bytes.size()));
            }
            zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(e.bytes.size()), copy ? 1 : 0);
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry, so the archive
            // holds the last one added and cannot contain duplicates.
            const zip_int64_t index = zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (e.stored)
                zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
            // Unix modes occupy the upper 16 bits of the external attributes: the link mode
            // 0120777 is 0xA1FF and becomes 0xA1FF0000. A mode of 0 leaves libzip's default
            // attributes.
            if (e.mode)
                zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.mode << 16);
        }
        // The archive is written to disk here; until then libzip has only noted the changes.
        zip_close(z);
        return path;
    }

private:
    // The add functions fill this by position, so the order of the members matters; those left out
    // take the defaults.
    struct Entry
    {
        QString name;
        QByteArray bytes;
        bool link;
        quint32 mode = 0;
        bool stored = false;
    };
    QList<Entry> m_entries;
};

// Runs `f` and returns the BackupException it throws (fails the test when it throws none).
inline BackupException backupError(const std::function<void()> &f)
{
    // Other exception types pass through to the test runner.
    try {
        f();
    } catch (const BackupException &e) {
        return e;
    }
    ADD_FAILURE() << "no BackupException";
    // Gives the caller something to return after the recorded failure. Its kind is io, so a later
    // check for io would pass, though the test has already failed.
    return BackupException(BackupErrorKind::io, QStringLiteral("none"));
}

// The archive's entry as bytes, read with libzip.
inline QByteArray entryBytes(const QString &archive, const QString &name)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    // An archive that cannot be opened gives empty bytes, the same as an empty entry, whereas a
    // missing entry gives the text <absent>.
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name.toUtf8().constData(), 0, &st) == 0) {
        zip_file_t *f = zip_fopen(z, name.toUtf8().constData(), 0);
        // The size from zip_stat is the uncompressed one, which is what zip_fread delivers.
        out.resize(qsizetype(st.size));
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    } else {
        out = "<absent>";
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return out;
}

// True when this process holds the file open.
inline bool fileHeldOpen(const QString &path)
{
    // The links under /proc name resolved paths, so a path through a symlinked folder would not
    // match as given. The file has to exist, since a missing one has no canonical path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Each open descriptor of the process is a link in this Linux folder. Where the folder does
    // not exist the list is empty and the answer is false.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == canonical)
            return true;
    }
    return false;
}
