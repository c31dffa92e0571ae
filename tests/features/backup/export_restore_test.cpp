#include "backup_fixture.h"

#include "features/backup/presentation/backup_notifiers.h"

#include "features/backup/data/restore_journal.h"
#include "features/backup/domain/backup_row_lines.h"
#include "features/backup/domain/backup_tables.h"

#include "core/database/tables/generated/app_database_tables.h"
#include "core/logging/log.h"
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/local_book_importer.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// The table entries of an archive with what a restore changes by design taken out: row ids, sync stamps,
// dirty flags, and the celebration of restored badges.
QMap<QString, QStringList> normalisedTables(const QString &archive)
{
    QMap<QString, QStringList> out;
    std::unique_ptr<BackupReader> reader = BackupReader::open(archive);
    for (const BackupTableSpec &spec : backupTables()) {
        QStringList rows;
        reader->readNdjson(spec.entryName, [&](QJsonObject row) {
            for (const char *key : {"id", "syncedAt", "dirty", "celebrated"})
                row.remove(QLatin1String(key));
            // A row without a uuid comes back under its stable identity.
            if (row.value("uuid") == QString())
                row.insert("uuid", "<derived>");
            else if (row.value("uuid").toString().size() == 36)
                row.insert("uuid", "<derived>");
            rows << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        });
        rows.sort();
        out.insert(spec.tableName, rows);
    }
    return out;
}

QStringList linesOf(const QString &archive, const QString &entry)
{
    return QString::fromUtf8(entryBytes(archive, entry)).split('\n', Qt::SkipEmptyParts);
}

// A table's rows in the given order, each as its row object's own backup JSON and a line feed: what the
// export's entry must hold byte for byte.
template <class Table>
QByteArray rowObjectLines(BackupInstall &lib, const QString &orderBy, const QString &where = {})
{
    const QString sql = QStringLiteral("SELECT * FROM \"%1\"%2 ORDER BY %3")
                            .arg(Table().tableName(), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where, orderBy);
    return runTask(lib.db->run([sql](SqlConnection &conn) {
        QByteArray out;
        for (const auto &row : conn.selectRows(Table(), sql))
            out += row.toJson(backupValueSerializer()).toJsonText() + '\n';
        return out;
    }));
}

} // namespace

// A library exported and restored into an empty installation comes back row for row and byte for byte, and
// a second merge changes nothing.
TEST(BackupRoundTrip, EverythingComesBack)
{
    BackupInstall a;
    fillLibrary(a);
    a.exec("UPDATE reader_prefs SET font_family = 'lf:fam1'");
    const QString archive = a.exportTo(a.path("out.ondrelbak"));
    EXPECT_FALSE(QFileInfo::exists(a.path("job/staging")));
    EXPECT_FALSE(QFileInfo::exists(archive + ".partial"));
    const QStringList counters = linesOf(archive, "data/achievement_counters.ndjson");
    EXPECT_EQ(counters.size(), 1) << qPrintable(counters.join('|')); // "retro_done", "retro_intro" and "retrox" stay home
    const QMap<QString, QByteArray> sourceFiles = a.files();

    BackupInstall b;
    const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_EQ(summary.novelsAdded, 2);
    EXPECT_EQ(summary.chapterFiles, 3);
    EXPECT_EQ(summary.booksRestored, 1);
    EXPECT_EQ(summary.ttsModelNames, QStringList{"Amy"});
    EXPECT_EQ(summary.skippedFiles, 0);
    EXPECT_FALSE(QFileInfo::exists(RestoreJournal::journalPath(b.dir.path())));

    QMap<QString, QByteArray> restoredFiles = b.files();
    QMap<QString, QByteArray> expected;
    for (auto it = sourceFiles.begin(); it != sourceFiles.end(); ++it)
        expected.insert(it.key(), it.value());
    EXPECT_EQ(restoredFiles, expected);

    const QString again = b.exportTo(b.path("again.ondrelbak"), std::nullopt, QStringLiteral("device-b"));
    QMap<QString, QStringList> before = normalisedTables(archive);
    QMap<QString, QStringList> after = normalisedTables(again);
    // By design: no "local:" novel, chapter or place comes over; the other device's local rows arrive under its id.
    for (const char *table : {"novels", "chapters", "reading_progress"})
        before[table].erase(std::remove_if(before[table].begin(), before[table].end(),
                                           [](const QString &row) { return row.contains("local:welcome"); }),
                            before[table].end());
    for (QString &row : before["daily_stats"])
        row.replace("\"deviceId\":\"\"", "\"deviceId\":\"device-a\"");
    for (QString &row : before["cultivation_days"])
        row.replace("\"deviceId\":\"\"", "\"deviceId\":\"device-a\"");
    before["daily_stats"].sort();
    before["installed_tts_models"].clear(); // voice models are never restored, only named in the summary
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(b.value("SELECT tts_offline_active_model_id FROM reader_prefs"), SqlValue(QString()));
    EXPECT_EQ(b.value("SELECT font_size FROM reader_prefs"), SqlValue(21.0));
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM reading_progress WHERE synced_at IS NOT NULL"), SqlValue(qint64(0)));

    const QString tables = b.tablesText();
    const BackupRestoreSummary second = b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_EQ(second.novelsAdded, 0);
    EXPECT_EQ(second.chapterFiles, 0);
    EXPECT_EQ(b.tablesText(), tables);
    EXPECT_EQ(b.files(), restoredFiles);
}

// A replace restore keeps the device-local novels, which an archive never brings back, with their texts, place
// and marks; every other novel of the library is replaced by the archive's.
TEST(BackupRestoreReplace, DeviceLocalNovelsStay)
{
    BackupInstall a;
    fillLibrary(a);
    const QString archive = a.exportTo(a.path("out.ondrelbak"));

    BackupInstall b;
    b.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES "
           "('mine:1', 'Mine', 'Me', 1, 1), ('local:story', 'My story', 'Me', 1, 1)");
    b.exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES "
           "('local:story', 0, 'Start', 'local_story/0.txt', 1, 1), ('mine:1', 0, 'M', 'mine_1/0.txt', 1, 1)");
    b.writeFile("chapters/local_story/0.txt", "my own words");
    b.writeFile("chapters/mine_1/0.txt", "fetched");
    b.exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES ('local:story', 0, 0.4, 1)");
    b.exec("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid) VALUES "
           "('local:story', 0, 0.4, 'here', 1, 'bm-local'), ('mine:1', 0, 0.1, 'gone', 1, 'bm-mine')");
    b.restoreFrom(archive, BackupRestoreMode::replace);

    QStringList novels;
    for (const SqlRow &row : b.select("SELECT novel_key FROM novels ORDER BY novel_key"))
        novels << sqlValueText(row.value(QStringLiteral("novel_key")));
    EXPECT_EQ(novels, (QStringList{"local:story", "royal:abc", "site:two"}));
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM chapters WHERE novel_key = 'local:story'"), SqlValue(qint64(1)));
    EXPECT_EQ(b.value("SELECT scroll_percent FROM reading_progress WHERE novel_key = 'local:story'"), SqlValue(0.4));
    EXPECT_EQ(b.value("SELECT GROUP_CONCAT(uuid) FROM bookmarks WHERE uuid LIKE 'bm-%'"), SqlValue(QString("bm-local")));
    QFile own(b.path("chapters/local_story/0.txt"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), "my own words");
    EXPECT_FALSE(QFileInfo::exists(b.path("chapters/mine_1/0.txt")));
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM chapters WHERE novel_key = 'royal:abc'"), SqlValue(qint64(3)));
}

// An archive written by the former ZIP writer (sizes in each local header, no data descriptors) restores whole,
// and today's writer makes the same entries under the same names in the same order, with the same JSON.
TEST(BackupRoundTrip, TheFormerWritersArchiveAndTodaysAgree)
{
    const QString former = QStringLiteral(VELMORA_BACKUP_DATA_DIR "/old-format.ondrelbak");
    BackupInstall a;
    fillLibrary(a);
    BackupInstall b;
    const BackupRestoreSummary summary = b.restoreFrom(former, BackupRestoreMode::merge);
    EXPECT_EQ(summary.novelsAdded, 2);
    EXPECT_EQ(summary.chapterFiles, 3);
    EXPECT_EQ(summary.booksRestored, 1);
    EXPECT_EQ(summary.skippedFiles, 0);
    // The fixture was written from this very library before its book's row named the cover it keeps, and
    // its reader settings use no imported font: the cover and the one family stay out.
    a.exec("UPDATE user_books SET cover_url = NULL");
    EXPECT_EQ(summary.skipped, (std::array<RestoreSkips, kRestoreFileKinds>{RestoreSkips{}, RestoreSkips{0, 0, 1}, RestoreSkips{}, RestoreSkips{0, 0, 2}}));
    QMap<QString, QByteArray> library = a.files();
    library.remove("books/book_x1/cover.jpg");
    library.remove("reader_fonts/fam1/font.ttf");
    library.remove("reader_fonts/fam1/meta.json");
    EXPECT_EQ(b.files(), library);

    const QString today = a.exportTo(a.path("today.ondrelbak"));
    const auto entries = [](const QString &archive) {
        QStringList names;
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
        for (zip_int64_t i = 0; z && i < zip_get_num_entries(z, 0); ++i)
            names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW));
        zip_discard(z);
        return names;
    };
    const QStringList names = entries(former);
    ASSERT_EQ(entries(today), names);
    for (const QString &name : names) {
        if (name.endsWith(".json") || name.endsWith(".ndjson")) {
            QByteArray was = entryBytes(former, name);
            QByteArray is = entryBytes(today, name);
            if (name == "manifest.json") {
                // Made at the end of writing: only its time differs.
                const QRegularExpression at(QStringLiteral(R"("createdAt":"[^"]*")"));
                was = QString::fromUtf8(was).replace(at, QString()).toUtf8();
                is = QString::fromUtf8(is).replace(at, QString()).toUtf8();
            }
            EXPECT_EQ(is, was) << qPrintable(name);
        }
    }
}

TEST(BackupExport, SelectionAndCancel)
{
    BackupInstall a;
    fillLibrary(a);
    const BackupException empty = backupError([&] { a.exportTo(a.path("x.ondrelbak"), BackupSelection{QSet<QString>{}, QSet<QString>{}}); });
    EXPECT_EQ(empty.kind(), BackupErrorKind::io);
    EXPECT_EQ(empty.detail(), QStringLiteral("selection was empty on both sides; pass null to back up everything"));

    // No novels, all books: rows without a novel key and whole tables stay, chapter texts do not.
    const QString books = a.exportTo(a.path("books.ondrelbak"), BackupSelection{QSet<QString>{}, std::nullopt});
    EXPECT_EQ(linesOf(books, "data/novels.ndjson").size(), 0);
    EXPECT_EQ(linesOf(books, "data/saved_words.ndjson").size(), 1);
    EXPECT_EQ(linesOf(books, "data/daily_stats.ndjson").size(), 1);
    EXPECT_EQ(linesOf(books, "data/library_categories.ndjson").size(), 2);
    EXPECT_EQ(linesOf(books, "data/user_books.ndjson").size(), 1);
    EXPECT_EQ(entryBytes(books, "chapters/royal:abc/0.txt"), QByteArray("<absent>"));
    EXPECT_EQ(entryBytes(books, "books/book_x1/sections/0.txt"), QByteArray("section text"));
    const QJsonObject manifest = QJsonDocument::fromJson(entryBytes(books, "manifest.json")).object();
    EXPECT_FALSE(manifest.value("includesAllNovels").toBool());
    EXPECT_TRUE(manifest.value("includesAllBooks").toBool());
    EXPECT_EQ(manifest.value("crossDeviceId").toString(), QStringLiteral("device-a"));
    // The key with a colon names its entries as stored.
    const QString all = a.exportTo(a.path("all.ondrelbak"));
    EXPECT_EQ(entryBytes(all, "chapters/royal:abc/0.txt"), QByteArray("first chapter 🐉\n"));
    EXPECT_TRUE(linesOf(all, "data/novels.ndjson").first().contains("\"novel_key\":\"royal:abc\""));

    // A cancel while files are copied leaves neither the partial archive nor the private directory.
    a.activate();
    BackupExportRequest request;
    request.target = a.path("c.ondrelbak");
    request.stagingDir = a.path("job/staging");
    request.onProgress = [&](const BackupProgress &p) {
        if (p.stage == BackupStage::copyingFiles)
            request.token.cancel();
    };
    const BackupException cancelled = backupError([&] { runTask(BackupExportService::exportArchive(*a.db, request)); });
    EXPECT_EQ(cancelled.kind(), BackupErrorKind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(request.target));
    EXPECT_FALSE(QFileInfo::exists(request.target + ".partial"));
    EXPECT_FALSE(QFileInfo::exists(request.stagingDir));
}

// The rows go into their entries straight from the statement, page by page: the bytes are still those of each
// row object's own JSON, in page order across page ends, for plain values and for the ones that need escapes,
// lists, reals, times outside the usual years or a stored kind that is not the column's. A page order with
// ties (the speaker overrides') is made whole by the rest of the table's key.
// A background folder that is there but cannot be listed is named in the log and left out; the export goes on
// with everything else.
TEST(BackupExport, AnUnlistableBackgroundFolderIsLoggedAndPassedOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser lists any folder";
    BackupInstall a;
    fillLibrary(a);
    QFile::setPermissions(a.path("reader_bg"), QFileDevice::Permissions());
    LogCapture log;
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    QFile::setPermissions(a.path("reader_bg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupExport] skipping backgrounds: cannot list ") + a.path("reader_bg")))
        << log.lines().join('\n').toStdString();
    std::unique_ptr<BackupReader> reader = BackupReader::open(archive);
    EXPECT_FALSE(reader->hasEntry("backgrounds/paper.jpg"));
    EXPECT_TRUE(reader->hasEntry("covers/royal_abc_1.jpg"));
}

TEST(BackupExport, TableEntriesAreTheRowsOwnJsonAcrossPages)
{
    BackupInstall a;
    fillLibrary(a);
    runTask(a.db->runInTransaction([](SqlConnection &conn) {
        for (int i = 0; i < 1203; ++i)
            conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('site:two', ?, ?, '', 0, ?)"),
                         {sqlInt(i + 1), QStringLiteral("Chapter %1").arg(i), sqlInt(1700000000 + i * 86399)});
        for (int i = 0; i < 1100; ++i)
            conn.execute(QStringLiteral("INSERT INTO daily_hour_stats (day_key, hour, seconds) VALUES (?, ?, ?)"),
                         {sqlInt(20240101 + i / 24), sqlInt(i % 24), sqlInt(i)});
        for (int i = 0; i < 620; ++i)
            conn.execute(QStringLiteral("INSERT INTO speaker_overrides (novel_key, chapter_idx, text_hash, qid, speaker_id, updated_at) VALUES ('site:two', ?, ?, ?, 'ch1', 1)"),
                         {sqlInt(i / 300), QStringLiteral("h%1").arg(i % 300 / 150), sqlInt(i % 150)});
    }));
    a.exec(QString::fromUtf8("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at, variant) VALUES "
                             "('site:two', 5000, 'q\"uote \\ back\ttab\x01 \u00e9 🐉', '', 0, -86401, NULL), "
                             "('site:two', 5001, '\xef\xbb\xbfmarked', '', 0, 253402300800, 'v'), "
                             "('site:two', 5002, 'seconds as a real', '', 0, 1700000000.5, ''), "
                             "('site:two', 5003, 'last second of 9999', '', 0, 253402300799, 'DEL \x7f')"));
    a.exec("UPDATE novels SET tags = '[\"x\\\"y\",\"🐉\"]', shelf_position = 2.5 WHERE novel_key = 'royal:abc'");
    const QString archive = a.exportTo(a.path("pages.ondrelbak"));

    EXPECT_EQ(entryBytes(archive, "data/chapters.ndjson"), rowObjectLines<ChaptersTable>(a, "id"));
    EXPECT_EQ(entryBytes(archive, "data/daily_hour_stats.ndjson"), rowObjectLines<DailyHourStatsTable>(a, "day_key, hour"));
    EXPECT_EQ(entryBytes(archive, "data/speaker_overrides.ndjson"),
              rowObjectLines<SpeakerOverridesTable>(a, "novel_key, chapter_idx, qid, text_hash"));
    EXPECT_EQ(linesOf(archive, "data/speaker_overrides.ndjson").size(), 621);
    EXPECT_EQ(entryBytes(archive, "data/novels.ndjson"), rowObjectLines<NovelsTable>(a, "id"));
    EXPECT_EQ(entryBytes(archive, "data/reading_progress.ndjson"), rowObjectLines<ReadingProgressTable>(a, "id"));
    EXPECT_EQ(entryBytes(archive, "data/achievement_counters.ndjson"),
              rowObjectLines<AchievementCountersTable>(a, "\"key\"", "\"key\" NOT LIKE 'retro_%'"));

    // The time text written without a date-time object matches the one made through it.
    for (const qint64 seconds : {qint64(0), qint64(951782400), qint64(951868799), qint64(4107542400), qint64(253402300799)}) {
        QByteArray fast;
        ASSERT_TRUE(appendBackupSecondsText(fast, seconds));
        EXPECT_EQ(QString::fromLatin1(fast), backupTimeText(QDateTime::fromSecsSinceEpoch(seconds))) << seconds;
    }
    for (qint64 seconds = 0; seconds < 253402300799; seconds += 987654321) {
        QByteArray fast;
        appendBackupSecondsText(fast, seconds);
        ASSERT_EQ(QString::fromLatin1(fast), backupTimeText(QDateTime::fromSecsSinceEpoch(seconds))) << seconds;
    }
    QByteArray refused;
    EXPECT_FALSE(appendBackupSecondsText(refused, -1));
    EXPECT_FALSE(appendBackupSecondsText(refused, 253402300800));
    EXPECT_TRUE(refused.isEmpty());
}

// The merge rules where both sides hold a row.
TEST(BackupRestoreMerge, RowsOnBothSides)
{
    BackupInstall a;
    fillLibrary(a);
    const qint64 ten = 1740823200; // 10:00
    a.exec("UPDATE reading_progress SET chapter_idx = 4, scroll_percent = 0.9, updated_at = ? WHERE novel_key = 'royal:abc'", {sqlInt(ten + 60)});
    a.exec("UPDATE daily_stats SET chapters_read = 2, seconds_read = 900, words_read = 1500, listen_seconds = 120 WHERE device_id = ''");
    a.exec("UPDATE cultivation_days SET xp = 150, qualified_words = 10");
    a.exec("UPDATE achievement_counters SET value = 9 WHERE \"key\" = 'streak'");
    a.exec("INSERT INTO saved_words (word, lang, novel_key, created_at, uuid, review_count, box, definition, client_updated_at) "
           "VALUES ('kin', 'en', '', 1, 'w3', 5, 2, 'new meaning', ?)", {sqlInt(ten)});
    a.exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at, snippet, uuid) "
           "VALUES ('royal:abc', 1, 2, 6, 'blue', ?, 'bare', 'h-bare')", {sqlInt(ten)});
    const QString archive = a.exportTo(a.path("a.ondrelbak"), std::nullopt, QStringLiteral("device-a"));

    BackupInstall b;
    b.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, synopsis) VALUES ('royal:abc', 'Mine', 'Me', 1, 1, '')");
    b.exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES ('royal:abc', 5, 0.3, ?)", {sqlInt(ten)});
    b.exec("INSERT INTO library_categories (uuid, name, color, position, created_at) VALUES ('x0', 'A', '', 0, 1), ('x1', 'B', '', 1, 1), ('x4', 'C', '', 4, 1)");
    b.exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
           "VALUES ('', 20250301, 'royal:abc', 3, 600, 2000, 0, 0)");
    b.exec("INSERT INTO daily_hour_stats (day_key, hour, seconds) VALUES (20250301, 21, 400)");
    b.exec("INSERT INTO achievement_counters (\"key\", value) VALUES ('retro_done', 0)");
    b.exec("INSERT INTO saved_words (word, lang, novel_key, created_at, uuid, review_count, box, definition, client_updated_at) "
           "VALUES ('kin', 'en', '', 1, 'w3', 7, 4, 'old', ?)", {sqlInt(ten - 60)});
    b.restoreFrom(archive, BackupRestoreMode::merge, false, QStringLiteral("device-a"));

    // The later place wins though its chapter is earlier; the local title stays; an empty synopsis is filled.
    const QList<SqlRow> place = b.select("SELECT chapter_idx, scroll_percent, synced_at FROM reading_progress WHERE novel_key = 'royal:abc'");
    EXPECT_EQ(place[0].value(u"chapter_idx"), SqlValue(qint64(4)));
    EXPECT_EQ(place[0].value(u"scroll_percent"), SqlValue(0.9));
    EXPECT_TRUE(isSqlNull(place[0].value(u"synced_at")));
    EXPECT_EQ(b.value("SELECT title FROM novels WHERE novel_key = 'royal:abc'"), SqlValue(QString("Mine")));
    EXPECT_EQ(b.value("SELECT group_concat(position || ':' || uuid, ',') FROM (SELECT * FROM library_categories ORDER BY position)"),
              SqlValue(QString("0:x0,1:x1,4:x4,5:c1,6:c2")));
    // The backup came from this installation's own id: its local statistics come home and merge by maximum.
    const QList<SqlRow> stats = b.select("SELECT chapters_read, seconds_read, words_read, listen_seconds, dirty FROM daily_stats "
                                         "WHERE device_id = '' AND novel_key = 'royal:abc'");
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[0].value(u"chapters_read"), SqlValue(qint64(3)));
    EXPECT_EQ(stats[0].value(u"seconds_read"), SqlValue(qint64(900)));
    EXPECT_EQ(stats[0].value(u"words_read"), SqlValue(qint64(2000)));
    EXPECT_EQ(stats[0].value(u"listen_seconds"), SqlValue(qint64(120)));
    EXPECT_EQ(stats[0].value(u"dirty"), SqlValue(qint64(1)));
    EXPECT_EQ(b.value("SELECT seconds FROM daily_hour_stats"), SqlValue(qint64(400)));
    EXPECT_EQ(b.value("SELECT value FROM achievement_counters WHERE \"key\" = 'retro_done'"), SqlValue(qint64(0)));
    EXPECT_EQ(b.value("SELECT value FROM achievement_counters WHERE \"key\" = 'streak'"), SqlValue(qint64(9)));
    EXPECT_EQ(b.value("SELECT celebrated FROM achievement_unlocks"), SqlValue(qint64(1)));
    // A newer definition but fewer reviews: the definition comes, the review state stays.
    const QList<SqlRow> word = b.select("SELECT definition, review_count, box FROM saved_words WHERE word = 'kin'");
    EXPECT_EQ(word[0].value(u"definition"), SqlValue(QString("new meaning")));
    EXPECT_EQ(word[0].value(u"review_count"), SqlValue(qint64(7)));
    EXPECT_EQ(word[0].value(u"box"), SqlValue(qint64(4)));
    // A backed-up saved word without uuid gets the stable one.
    EXPECT_EQ(b.value("SELECT uuid FROM saved_words WHERE word = 'drake'"), SqlValue(stableUuid(QStringLiteral("drake") + QChar(0) + "en")));
    // A highlight without a note arrives with empty text; a note comes as written.
    EXPECT_EQ(b.value("SELECT note FROM highlights WHERE uuid = 'h-bare'"), SqlValue(QString()));
    EXPECT_EQ(b.value("SELECT note FROM highlights WHERE snippet = 'first'"), SqlValue(QString("n")));
    // Reader preferences were not asked for.
    EXPECT_EQ(b.value("SELECT tts_offline_active_model_id FROM reader_prefs"), SqlValue(QString()));
}

TEST(BackupRestoreMerge, ReaderSettingsKeepTheLocalAiHost)
{
    BackupInstall a;
    fillLibrary(a);
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    BackupInstall b;
    b.exec("UPDATE reader_prefs SET ai_provider = 'custom', ai_base_url = 'https://mine.example/v1', ai_model = 'm'");
    b.restoreFrom(archive, BackupRestoreMode::merge, true);
    EXPECT_EQ(b.value("SELECT ai_base_url FROM reader_prefs"), SqlValue(QString("https://mine.example/v1")));
    EXPECT_EQ(b.value("SELECT ai_provider FROM reader_prefs"), SqlValue(QString("custom")));
    EXPECT_EQ(b.value("SELECT font_size FROM reader_prefs"), SqlValue(21.0));
}

// Adds file entries, uncompressed, to a finished archive (file entries carry no digest in the manifest).
void appendEntries(const QString &archive, const QList<QPair<QString, QByteArray>> &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), 0, &error);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, bytes] : entries) {
        void *copy = std::malloc(size_t(bytes.size()));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
        // An entry of a name the archive holds takes its place.
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << name.toStdString();
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A restore takes only what its rows use: files that no restored row names, entries over their kind's limit
// and chapters of a novel that is nowhere stay out, each counted by kind and why; an archive whose files do not
// fit is refused before anything is written.
TEST(BackupRestoreSafety, ARestoreWritesOnlyWhatItsRowsUseAndWhatFits)
{
    BackupInstall a;
    fillLibrary(a);
    a.exec("UPDATE reader_prefs SET font_family = 'lf:fam1'");
    a.exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) "
           "VALUES ('site:ghost', 0, 'Boo', 'site_ghost/0.txt', 1, 1)");
    a.writeFile("chapters/site_ghost/0.txt", "boo");
    a.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, custom_cover_path) VALUES ('site:big', 'Big', '', 1, 1, 'big.jpg')");
    a.writeFile("novel_covers/big.jpg", QByteArray(RestoreLimits::kMaxImageBytes + 1, 'c'));
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    ASSERT_TRUE(BackupReader::open(archive)->hasEntry(BackupEntry::chapterText("site:ghost", 0)));
    const QByteArray hugeFamily = QStringLiteral(R"({"id":"huge","family":"Huge","faces":[{"file":"0.ttf","bytes":%1}]})")
                                      .arg(RestoreLimits::kMaxFontBytes + 1).toUtf8();
    appendEntries(archive, {{"covers/stray.jpg", "named by no row"},
                            {"portraits/stray.png", "named by no row"},
                            {"backgrounds/other.jpg", "not in use"},
                            {"books/book_nobody/sections/0.txt", "of no book"},
                            {"fonts/stray.ttf", "of no family"},
                            {"fonts/huge/0.ttf", QByteArray(RestoreLimits::kMaxFontBytes + 1, 'f')},
                            {"fonts/huge/meta.json", hugeFamily}});

    BackupInstall b;
    const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
    const QMap<QString, QByteArray> files = b.files();
    for (const char *absent : {"novel_covers/stray.jpg", "novel_covers/big.jpg", "character_portraits/stray.png", "reader_bg/other.jpg",
                               "books/book_nobody/sections/0.txt", "reader_fonts/stray.ttf", "reader_fonts/huge/0.ttf",
                               "reader_fonts/huge/meta.json", "chapters/site_ghost/0.txt"})
        EXPECT_FALSE(files.contains(QString::fromLatin1(absent))) << absent;
    for (const char *present : {"novel_covers/royal_abc_1.jpg", "character_portraits/p1.png", "books/book_x1/sections/0.txt",
                                "reader_fonts/fam1/font.ttf", "reader_fonts/fam1/meta.json", "reader_bg/paper.jpg", "chapters/royal_abc/0.txt"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(present))) << present;
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM chapters WHERE novel_key = 'site:ghost'"), SqlValue(qint64(0)));
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM chapters WHERE novel_key = 'royal:abc'"), SqlValue(qint64(3)));
    EXPECT_EQ(summary.skips(RestoreFileKind::chapter), (RestoreSkips{0, 0, 1}));
    EXPECT_EQ(summary.skips(RestoreFileKind::bookFile), (RestoreSkips{0, 0, 1}));
    EXPECT_EQ(summary.skips(RestoreFileKind::picture), (RestoreSkips{1, 0, 3}));
    EXPECT_EQ(summary.skips(RestoreFileKind::font), (RestoreSkips{0, 0, 3}));
    EXPECT_EQ(summary.skippedFiles, 0);
    // The report names each kind and why, never a picture or a font as a chapter.
    EXPECT_EQ(backupSkippedNotes(summary), (QList<QPair<QString, qint64>>{{"backupSkippedChaptersUnused", 1},
                                                                        {"backupSkippedBookFilesUnused", 1},
                                                                        {"backupSkippedPicturesTooLarge", 1},
                                                                        {"backupSkippedPicturesUnused", 3},
                                                                        {"backupSkippedFontsUnused", 3}}));

    // Less room than the named files take: refused, with nothing written.
    BackupInstall c;
    const QString before = c.tablesText();
    const BackupException full = backupError([&] { c.restoreFrom(archive, BackupRestoreMode::merge, true, QStringLiteral("device-c"),
                                                                 [](const QString &) { return qint64(1000); }); });
    EXPECT_EQ(full.kind(), BackupErrorKind::diskFull);
    EXPECT_TRUE(c.files().isEmpty());
    EXPECT_EQ(c.tablesText(), before);
}

// The program's own backup with files added to it: a book's folder gives only the files of that book's rows
// (its sections and their pictures, its cover, its description), a font family comes back only when the
// reader settings in force use it and all of it fits what fonts may take together, and a link is never
// written, not even as the text it holds. Each file left out is counted by its kind.
TEST(BackupRestoreSafety, ARestoreWritesNoFileThatNoRowNames)
{
    BackupInstall a;
    fillLibrary(a);
    a.exec("UPDATE reader_prefs SET font_family = 'lf:flood'");
    a.exec("UPDATE novels SET custom_cover_path = 'linked.jpg' WHERE novel_key = 'site:two'");
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    QJsonArray faces;
    for (int i = 0; i < 60; ++i)
        faces.append(QJsonObject{{"file", QString::number(i) + ".ttf"}, {"bytes", RestoreLimits::kMaxFontBytes}});
    QList<QPair<QString, QByteArray>> added{
        {"books/book_x1/zeros.bin", QByteArray(4096, '\0')},
        {"books/book_x1/sections/9.txt", "a section no row lists"},
        {"books/book_x1/images/0_1.png", "a picture of section 0 that its text does not show"},
        {"books/book_x1/images/7_1.png", "a picture of no section"},
        {"fonts/flood/meta.json", QJsonDocument(QJsonObject{{"id", "flood"}, {"family", "Flood"}, {"faces", faces}}).toJson()}};
    for (int i = 0; i < 60; ++i)
        added.append({QStringLiteral("fonts/flood/%1.ttf").arg(i), "face"});
    appendEntries(archive, added);
    {
        // A link where the second novel's cover should be: a ZIP keeps the type in its directory alone.
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), 0, &error);
        ASSERT_NE(z, nullptr);
        static const char target[] = "/etc/passwd";
        const zip_int64_t index = zip_file_add(z, "covers/linked.jpg", zip_source_buffer(z, target, sizeof target - 1, 0), ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
        ASSERT_EQ(zip_close(z), 0);
    }
    QMap<QString, QByteArray> named = a.files();
    named.remove("reader_fonts/fam1/font.ttf");
    named.remove("reader_fonts/fam1/meta.json");

    BackupInstall b;
    LogCapture log;
    const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_EQ(b.files(), named);
    EXPECT_FALSE(QFileInfo(b.path("novel_covers/linked.jpg")).exists() || QFileInfo(b.path("novel_covers/linked.jpg")).isSymLink());
    EXPECT_EQ(b.value("SELECT custom_cover_path FROM novels WHERE novel_key = 'site:two'"), SqlValue(QString("linked.jpg")));
    EXPECT_EQ(summary.skips(RestoreFileKind::bookFile), (RestoreSkips{0, 0, 4}));
    EXPECT_EQ(summary.skips(RestoreFileKind::picture), (RestoreSkips{0, 0, 0, 1}));
    EXPECT_EQ(summary.skips(RestoreFileKind::font), (RestoreSkips{61, 0, 2}));
    EXPECT_EQ(summary.skippedFiles, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupRestore] image covers/linked.jpg skipped: not a regular file")))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupRestore] skipped fonts/flood/0.ttf: its font family could take more than")));
    EXPECT_EQ(backupSkippedNotes(summary), (QList<QPair<QString, qint64>>{{"backupSkippedBookFilesUnused", 4},
                                                                        {"backupSkippedPicturesNotFiles", 1},
                                                                        {"backupSkippedFontsTooLarge", 61},
                                                                        {"backupSkippedFontsUnused", 2}}));

    // Without the archive's settings, this device's decide: they use neither family.
    BackupInstall c;
    const BackupRestoreSummary own = c.restoreFrom(archive, BackupRestoreMode::merge, false);
    EXPECT_FALSE(QFileInfo::exists(c.path("reader_fonts")));
    EXPECT_FALSE(QFileInfo::exists(c.path("reader_bg/paper.jpg")));
    EXPECT_EQ(own.skips(RestoreFileKind::font), (RestoreSkips{0, 0, 63}));
}

// A chapter text and a book file that cannot be written (their folder names are longer than the file system
// allows) are logged, counted as skipped, each as its own kind, and passed over; the restore goes on with
// everything else. Only the chapter is reported as one that will download again.
TEST(BackupRestoreSafety, AChapterTextThatCannotBeWrittenIsLoggedAndCounted)
{
    BackupInstall a;
    fillLibrary(a);
    const QString longKey = QStringLiteral("site:") + QString(300, QLatin1Char('n'));
    a.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES (?, 'Long', '', 1, 1)", {sqlText(longKey)});
    a.exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, 0, 'One', '', 0, 1)",
           {sqlText(longKey)});
    const QString longBook = QStringLiteral("book:") + QString(300, QLatin1Char('b'));
    a.exec("INSERT INTO user_books (book_key, title, format, created_at, custom_tags) VALUES (?, 'Long', 'epub', 1, '[]')", {sqlText(longBook)});
    a.exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES (?, 0, 'S0', '', 0, 1)",
           {sqlText(longBook)});
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    const QString entry = BackupEntry::chapterText(longKey, 0);
    const QString bookEntry = QStringLiteral("books/") + AppPaths::dirName(longBook) + QStringLiteral("/sections/0.txt");
    appendEntries(archive, {{entry, "a text with nowhere to go"}, {bookEntry, "a section with nowhere to go"}});

    BackupInstall b;
    LogCapture log;
    const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_EQ(summary.skippedFiles, 2);
    EXPECT_EQ(summary.skips(RestoreFileKind::chapter), (RestoreSkips{0, 1, 0}));
    EXPECT_EQ(summary.skips(RestoreFileKind::bookFile), (RestoreSkips{0, 1, 0}));
    EXPECT_EQ(backupSkippedNotes(summary), (QList<QPair<QString, qint64>>{{"backupSkippedBookFilesNotCopied", 1},
                                                                        {"backupSkippedFontsUnused", 2}}));
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupRestore] book file ") + bookEntry + QStringLiteral(" skipped: BackupException(io: ")));
    EXPECT_EQ(summary.chapterFiles, 3); // the library's other texts still come back
    EXPECT_TRUE(log.contains(QStringLiteral("[BackupRestore] skipped ") + entry + QStringLiteral(": BackupException(io: ")))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(b.files().contains(QStringLiteral("chapters/royal_abc/0.txt")));
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM novels WHERE novel_key = ?", {sqlText(longKey)}), SqlValue(qint64(1)));
}

// A database that cannot grow while the tables are restored fails the restore as a full disk does (its own
// text, not the general one), and changes nothing.
TEST(BackupRestoreSafety, ADatabaseThatCannotGrowIsAFullDisk)
{
    BackupInstall a;
    fillLibrary(a);
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    BackupInstall b;
    const QString before = b.tablesText();
    const QMap<QString, QByteArray> files = b.files();
    const SqlValue pages = b.value("PRAGMA page_count");
    b.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(std::get<qint64>(pages)));
    const BackupException full = backupError([&] { b.restoreFrom(archive, BackupRestoreMode::merge); });
    EXPECT_EQ(full.kind(), BackupErrorKind::diskFull) << full.toString().toStdString();
    EXPECT_EQ(backupErrorTextKey(full.kind()), QStringLiteral("backupErrorDiskFull"));
    EXPECT_EQ(b.tablesText(), before);
    EXPECT_EQ(b.files(), files);
}

// Sixty directory records that all point at one 38 MB blob (60 fonts and backgrounds out of one piece of
// data): entries are read where their data lies, so the archive holds one file, which no row names.
TEST(BackupRestoreSafety, RecordsSharingOneBlobWriteNothing)
{
    const QString archive = QStringLiteral(VELMORA_BACKUP_DATA_DIR "/shared-data.ondrelbak");
    std::unique_ptr<BackupReader> reader = BackupReader::open(archive);
    EXPECT_EQ(reader->entrySize("fonts/f0/0.ttf"), 38 << 20);
    EXPECT_FALSE(reader->hasEntry("fonts/f1/0.ttf"));
    EXPECT_FALSE(reader->hasEntry("backgrounds/b0.jpg"));
    reader.reset();
    BackupInstall b;
    const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_TRUE(b.files().isEmpty());
    EXPECT_EQ(summary.skips(RestoreFileKind::font), (RestoreSkips{0, 0, 1}));
    EXPECT_EQ(summary.skips(RestoreFileKind::picture), RestoreSkips{});
}

// Archives made to cost far more than they hold. A row longer than any the program writes (40 MB from a
// 40 KB archive) is refused as soon as it passes the line limit, before anything is written. A cover and a
// font face that inflate about a thousandfold, near deflate's ceiling, open like any archive and are left out
// as too large for their kind, whatever the font's description claims; the report counts them so.
TEST(BackupRestoreSafety, HostileArchivesAreRefusedOrBounded)
{
    BackupInstall b;
    b.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('mine:1', 'Mine', 'Me', 1, 1)");
    b.exec("UPDATE reader_prefs SET font_family = 'lf:lying'");
    b.writeFile("chapters/mine_1/0.txt", "my own text");
    const QString tables = b.tablesText();
    const QMap<QString, QByteArray> files = b.files();
    QTemporaryDir dir;

    ArchiveBuilder longRow;
    longRow.add("data/novels.ndjson", "{\"title\":\"" + QByteArray(40 << 20, 'a') + "\"}\n");
    longRow.addManifest();
    const QString longPath = longRow.write(dir.filePath("long-row.ondrelbak"));
    ASSERT_LT(QFileInfo(longPath).size(), 100'000);
    for (const BackupRestoreMode mode : {BackupRestoreMode::merge, BackupRestoreMode::replace}) {
        const BackupException refused = backupError([&] { b.restoreFrom(longPath, mode); });
        EXPECT_EQ(refused.kind(), BackupErrorKind::malformedManifest);
        EXPECT_EQ(refused.detail(), QStringLiteral("data/novels.ndjson line 1: longer than %1 bytes").arg(BackupReadLimits::defaults().maxLineBytes));
        EXPECT_EQ(b.tablesText(), tables);
        EXPECT_EQ(b.files(), files);
    }

    const QString fixture = QStringLiteral(VELMORA_BACKUP_DATA_DIR "/old-format.ondrelbak");
    QByteArray novel = entryBytes(fixture, "data/novels.ndjson").split('\n').first();
    ASSERT_TRUE(novel.contains("\"customCoverPath\":\"royal_abc_1.jpg\""));
    novel.replace("\"customCoverPath\":\"royal_abc_1.jpg\"", "\"customCoverPath\":\"bomb.jpg\"");
    const QByteArray zeros(64 << 20, '\0');
    ArchiveBuilder bombs;
    bombs.add("data/novels.ndjson", novel + '\n');
    bombs.add("covers/bomb.jpg", zeros);
    bombs.add("fonts/lying/meta.json", R"({"id":"lying","family":"Lying","faces":[{"file":"0.ttf","bytes":1000}]})");
    bombs.add("fonts/lying/0.ttf", zeros.left(RestoreLimits::kMaxFontBytes / 2));
    bombs.addManifest();
    const QString bombPath = bombs.write(dir.filePath("bombs.ondrelbak"));
    ASSERT_GT((zeros.size() + RestoreLimits::kMaxFontBytes / 2) / QFileInfo(bombPath).size(), 900);
    const BackupRestoreSummary summary = b.restoreFrom(bombPath, BackupRestoreMode::merge);
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM novels WHERE novel_key = 'royal:abc' AND custom_cover_path = 'bomb.jpg'"), SqlValue(qint64(1)));
    EXPECT_EQ(b.files(), files);
    EXPECT_EQ(summary.skips(RestoreFileKind::picture), (RestoreSkips{1, 0, 0}));
    EXPECT_EQ(summary.skips(RestoreFileKind::font), (RestoreSkips{1, 0, 1}));
    EXPECT_EQ(backupSkippedNotes(summary), (QList<QPair<QString, qint64>>{{"backupSkippedPicturesTooLarge", 1},
                                                                        {"backupSkippedFontsTooLarge", 1},
                                                                        {"backupSkippedFontsUnused", 1}}));
}

// Entries that would write outside their directory, or through a link, are passed over.
TEST(BackupRestoreSafety, HostilePathsWriteNothing)
{
    BackupInstall b;
    QTemporaryDir outside;
    QDir().mkpath(b.path("books"));
    ASSERT_TRUE(QFile::link(outside.path(), b.path("books/book_evil")));
    ArchiveBuilder h;
    h.add("data/chapters.ndjson", "{\"novelKey\":\"../../x\",\"idx\":0,\"title\":\"t\",\"cachedAt\":1}\n");
    h.add("chapters/../../x/0.txt", "climbs");
    h.add("books/../escape.txt", "climbs");
    h.add("books//etc/passwd", "absolute");
    h.add("covers/a\\b.jpg", "backslash");
    h.add("books/book_evil/sections/0.txt", "through a link");
    h.addLink("backgrounds/link.jpg", "/etc/passwd");
    h.add("fonts/./f.ttf", "dot");
    h.addManifest();
    const QString archive = h.write(b.path("h.ondrelbak"));
    const QMap<QString, QByteArray> before = b.files();
    b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(b.path("escape.txt")));
    QMap<QString, QByteArray> after = b.files();
    // Only the chapter whose key was made into one safe directory name lands, inside the chapter store.
    for (auto it = after.begin(); it != after.end();) {
        if (it.key().startsWith("chapters/.._.._x/"))
            it = after.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo(b.path("reader_bg/link.jpg")).exists());
}

// A failure at any point of a restore leaves the library as it was: the database and every file, in both modes.
TEST(BackupRestoreSafety, FailuresChangeNothing)
{
    BackupInstall a;
    fillLibrary(a);
    const QString good = a.exportTo(a.path("good.ondrelbak"));
    // The same archive with its last table damaged (its digest no longer matches): the failure comes inside the
    // transaction, after every file was written.
    ArchiveBuilder damaged;
    {
        std::unique_ptr<BackupReader> r = BackupReader::open(good);
        for (const QString &name : r->entriesUnder(QString())) {
            if (name != "manifest.json")
                damaged.add(name, entryBytes(good, name));
        }
        damaged.add("manifest.json", entryBytes(good, "manifest.json"));
        damaged.add("data/character_notes.ndjson", "{\"familyKey\":\"royal:abc\",\"nameKey\":\"z\",\"name\":\"Z\",\"createdAt\":1,\"updatedAt\":1}\n");
    }
    const QString bad = damaged.write(a.path("bad.ondrelbak"));
    // And one whose second chapter text is damaged once it has been opened: the failure comes in the middle of
    // the file phase.
    ArchiveBuilder broken;
    {
        std::unique_ptr<BackupReader> r = BackupReader::open(good);
        for (const QString &name : r->entriesUnder(QString())) {
            if (name == "chapters/royal:abc/1.txt")
                broken.addStored(name, QByteArray(5000, 'q'));
            else
                broken.add(name, entryBytes(good, name));
        }
    }
    const QString brokenPath = broken.write(a.path("broken.ondrelbak"));
    QFile brokenFile(brokenPath);
    brokenFile.open(QIODevice::ReadOnly);
    const qsizetype damageAt = brokenFile.readAll().indexOf(QByteArray(5000, 'q')) + 100;
    brokenFile.close();
    const auto damageBroken = [&](char byte) {
        QFile f(brokenPath);
        f.open(QIODevice::ReadWrite);
        f.seek(damageAt);
        f.write(QByteArray(1, byte));
    };

    for (const BackupRestoreMode mode : {BackupRestoreMode::merge, BackupRestoreMode::replace}) {
        SCOPED_TRACE(mode == BackupRestoreMode::merge ? "merge" : "replace");
        BackupInstall b;
        b.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('mine:1', 'Mine', 'Me', 1, 1)");
        b.exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('mine:1', 0, 'c', 'mine_1/0.txt', 1, 1), "
               "('royal:abc', 1, 'listed', '', 0, 1)");
        b.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('local:welcome', 'Welcome', 'Us', 1, 1)");
        b.writeFile("chapters/local_welcome/0.txt", "this device's own welcome");
        b.writeFile("chapters/mine_1/0.txt", "my own text");
        b.writeFile("chapters/mine_1/0.ai.summary.txt", "side");
        b.writeFile("chapters/royal_abc/1.txt", "an old stray file");
        const QString tables = b.tablesText();
        const QMap<QString, QByteArray> files = b.files();

        const BackupException inTransaction = backupError([&] { b.restoreFrom(bad, mode); });
        EXPECT_EQ(inTransaction.kind(), BackupErrorKind::checksumMismatch);
        EXPECT_EQ(b.tablesText(), tables);
        EXPECT_EQ(b.files(), files);

        b.activate();
        std::shared_ptr<BackupReader> opened(BackupReader::open(brokenPath));
        damageBroken('z');
        BackupRestoreRequest changed;
        changed.options = {mode, true};
        changed.dataDir = b.dir.path();
        const BackupException inFiles = backupError([&] { runTask(BackupRestoreService::restore(*b.db, opened, changed)); });
        damageBroken('q');
        EXPECT_EQ(inFiles.kind(), BackupErrorKind::notAnArchive) << qPrintable(inFiles.toString());
        EXPECT_EQ(b.tablesText(), tables);
        EXPECT_EQ(b.files(), files);

        // Cancelled as it starts.
        b.activate();
        std::shared_ptr<BackupReader> reader(BackupReader::open(good));
        BackupRestoreRequest request;
        request.options = {mode, true};
        request.dataDir = b.dir.path();
        request.onProgress = [&](const BackupProgress &p) {
            if (p.stage == BackupStage::preparing)
                request.token.cancel();
        };
        const BackupException cancelled = backupError([&] { runTask(BackupRestoreService::restore(*b.db, reader, request)); });
        EXPECT_EQ(cancelled.kind(), BackupErrorKind::cancelled);
        EXPECT_EQ(b.tablesText(), tables);
        EXPECT_EQ(b.files(), files);
        EXPECT_FALSE(QFileInfo::exists(RestoreJournal::journalPath(b.dir.path())));
        EXPECT_TRUE(QDir(b.dir.path()).entryList({".restore-*"}, QDir::Dirs | QDir::Hidden).isEmpty());

        // And the good archive goes in whole; replace clears what the archive does not hold.
        b.restoreFrom(good, mode);
        const qint64 mine = std::get<qint64>(b.value("SELECT COUNT(*) FROM novels WHERE novel_key = 'mine:1'"));
        EXPECT_EQ(mine, mode == BackupRestoreMode::merge ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(b.path("chapters/mine_1/0.txt")), mode == BackupRestoreMode::merge);
        EXPECT_EQ(QFileInfo(b.path("chapters/royal_abc/1.txt")).size(), 70000);
        // A device-local novel stays as this device has it, row and text: its rows never come back from an
        // archive, and its text is only filled in where there is none.
        EXPECT_EQ(b.value("SELECT COUNT(*) FROM novels WHERE novel_key = 'local:welcome'"), SqlValue(qint64(1)));
        QFile welcome(b.path("chapters/local_welcome/0.txt"));
        ASSERT_TRUE(welcome.open(QIODevice::ReadOnly));
        EXPECT_EQ(welcome.readAll(), QByteArray("this device's own welcome"));
    }
}

// What a killed restore left is finished or undone at the next start, by whether its commit happened.
TEST(BackupRestoreSafety, AKilledRunIsSettledAtTheNextStart)
{
    BackupInstall a;
    fillLibrary(a);
    const QString archive = a.exportTo(a.path("a.ondrelbak"));
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "not committed");
        BackupInstall b;
        b.writeFile("chapters/royal_abc/0.txt", "old text");
        const QMap<QString, QByteArray> before = b.files();
        std::unique_ptr<BackupReader> reader = BackupReader::open(archive);
        QString runId;
        {
            // What a run does up to its kill: the journal stays, nothing is undone.
            RestoreJournal journal = RestoreJournal::begin(b.dir.path());
            runId = journal.runId();
            const QString target = b.path("chapters/royal_abc/0.txt");
            journal.moveAside(target);
            int written = 0;
            reader->forEachEntry({BackupFolder::chapters, BackupFolder::books}, [&](BackupReader::Entry &entry) {
                if (entry.name() == "chapters/royal:abc/0.txt")
                    written += journal.writeEntry(entry, b.path("chapters"), target);
                else if (entry.name() == "books/book_x1/cover.jpg")
                    written += journal.writeEntry(entry, b.path("books"), b.path("books/book_x1/cover.jpg"));
            });
            ASSERT_EQ(written, 2);
        }
        if (committed) {
            b.exec("CREATE TABLE backup_restore_runs (run_id TEXT NOT NULL PRIMARY KEY)");
            b.exec("INSERT INTO backup_restore_runs VALUES (?)", {sqlText(runId)});
        }
        runTask(BackupRestoreService::recoverInterrupted(*b.db, b.dir.path()));
        EXPECT_FALSE(QFileInfo::exists(RestoreJournal::journalPath(b.dir.path())));
        EXPECT_TRUE(QDir(b.dir.path()).entryList({".restore-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
        if (committed) {
            EXPECT_EQ(entryBytes(archive, "chapters/royal:abc/0.txt"), QByteArray("first chapter 🐉\n"));
            QFile f(b.path("chapters/royal_abc/0.txt"));
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), QByteArray("first chapter 🐉\n"));
            EXPECT_TRUE(QFileInfo::exists(b.path("books/book_x1/cover.jpg")));
            EXPECT_EQ(b.value("SELECT COUNT(*) FROM backup_restore_runs"), SqlValue(qint64(0)));
        } else {
            EXPECT_EQ(b.files(), before);
            EXPECT_FALSE(QFileInfo::exists(b.path("books/book_x1")));
        }
    }
}

namespace {

// Gives an archive's entry this Unix mode in its directory record (a ZIP keeps an entry's type there alone).
void setEntryMode(const QString &archive, const char *name, quint32 mode)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), 0, &error);
    ASSERT_NE(z, nullptr);
    const zip_int64_t index = zip_name_locate(z, name, 0);
    ASSERT_GE(index, 0) << name;
    zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
    ASSERT_EQ(zip_close(z), 0);
}

} // namespace

// A restored book's folder holds what that book's rows make of it and nothing else: its format's own files
// (a text's sections and, where its format has one, navigation; a comic's pages as many as its row counts; an
// audiobook's one file or, for a book of parts, the part of each section), a format's description only when it
// describes the book as the rows do, its cover only when its row names one (held to the picture limit), and
// the pictures its sections' text shows. Each crafted archive adds files to the program's own backup; none of
// them is written, no entry that is not a file is written even where a row names it, and the report names
// every one left out.
TEST(BackupRestoreSafety, ABooksFolderComesBackFromItsRowsAlone)
{
    const QByteArray picture = QByteArray("\xEF\xBF\xBC") + "book_x1/images/0_1.png";
    // A description of parts as the parts import writes it, and of one file.
    const auto parts = [](int n) {
        QJsonArray list;
        for (int i = 1; i <= n; ++i)
            list.append(QJsonObject{{"file", QStringLiteral("parts/%1.mp3").arg(i, 3, 10, QLatin1Char('0'))}, {"url", "https://a.example/p"},
                                    {"start_ms", (i - 1) * 1000}, {"duration_ms", 1000}});
        return QJsonDocument(QJsonObject{{"parts", list}, {"duration_ms", n * 1000}, {"chapters", QJsonArray()}}).toJson(QJsonDocument::Compact);
    };
    const QByteArray oneFile = R"({"file":"audio.m4a","duration_ms":2000,"chapters":[]})";
    // A book of parts is keyed by the address its parts are listed at.
    const QString partsUrl = QStringLiteral("https://catalog.example/book/7");
    const QString partsKey = audioPartsBookKey(partsUrl);
    struct Case
    {
        const char *name;
        std::function<void(BackupInstall &)> library; // more rows and files of the backed-up library
        QList<QPair<QString, QByteArray>> added;      // entries added to its archive
        std::function<void(const QString &)> craft;   // and what else is done to it
        QStringList leftOut;                          // the library's own files that stay out
        RestoreSkips skips;                           // how the book files left out are counted
    };
    const QList<Case> cases{
        {"sound and a comic's description in an EPUB's folder", {},
         {{"books/book_x1/audio.mp3", QByteArray(4096, 's')}, {"books/book_x1/audio.m4a", "sound"}, {"books/book_x1/comic.json", "{\"pages\":[]}"}},
         {}, {}, {0, 0, 3}},
        {"a cover for a row that names none",
         [](BackupInstall &a) { a.exec("UPDATE user_books SET cover_url = NULL"); },
         {{"books/book_x1/cover.png", "another cover"}}, {}, {"books/book_x1/cover.jpg"}, {0, 0, 2}},
        {"a cover path that names the book's navigation",
         [](BackupInstall &a) {
             a.exec("UPDATE user_books SET cover_url = ?", {sqlText(a.path("books/book_x1/nav.json"))});
             a.writeFile("books/book_x1/nav.json", QByteArray(4096, '\0'));
         },
         {}, {}, {"books/book_x1/nav.json", "books/book_x1/cover.jpg"}, {0, 0, 1, 0, 1}},
        {"a named cover past the picture limit",
         [](BackupInstall &a) {
             a.exec("INSERT INTO user_books (book_key, title, format, created_at, custom_tags, cover_url) VALUES ('book:x2', 'Big', 'pdf', 1, '[]', ?)",
                    {sqlText(a.path("books/book_x2/cover.jpg"))});
             a.writeFile("books/book_x2/cover.jpg", QByteArray(RestoreLimits::kMaxImageBytes + 1, 'c'));
         },
         {}, {}, {"books/book_x2/cover.jpg"}, {1, 0, 0}},
        {"10,000 pictures of a section whose text shows one",
         [&](BackupInstall &a) {
             a.writeFile("books/book_x1/sections/0.txt", "before\n" + picture + "\nafter");
             a.writeFile("books/book_x1/images/0_1.png", "the picture shown");
         },
         [] {
             QList<QPair<QString, QByteArray>> many;
             for (int n = 2; n <= 10'001; ++n)
                 many.append({QStringLiteral("books/book_x1/images/0_%1.png").arg(n), "p"});
             return many;
         }(),
         {}, {}, {0, 0, 10'000}},
        {"an archive-made audio.json listing parts for an EPUB row", {},
         {{"books/book_x1/audio.json", parts(3)}, {"books/book_x1/parts/001.mp3", QByteArray(4096, '1')},
          {"books/book_x1/parts/002.mp3", "2"}, {"books/book_x1/parts/003.mp3", "3"}},
         {}, {}, {0, 0, 4}},
        {"parts and pages beyond what their rows list",
         [&](BackupInstall &a) {
             a.exec("INSERT INTO user_books (book_key, title, format, created_at, custom_tags, source_url, origin, section_count) "
                    "VALUES (?, 'Parts', 'mp3', 1, '[]', ?, 'catalog', 2), ('local-one', 'One', 'm4b', 1, '[]', NULL, 'local', 1)",
                    {sqlText(partsKey), sqlText(partsUrl)});
             a.exec("INSERT INTO user_books (book_key, title, format, created_at, custom_tags, section_count) VALUES ('local-cbz', 'Comic', 'cbz', 1, '[]', 2)");
             a.exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES "
                    "(?, 0, 'P1', '', 1, 1), (?, 1, 'P2', '', 1, 1), ('local-one', 0, 'C1', '', 1, 1)",
                    {sqlText(partsKey), sqlText(partsKey)});
             a.writeFile("books/" + partsKey + "/audio.json", parts(2));
             for (const char *part : {"001", "002", "003"})
                 a.writeFile(QStringLiteral("books/%1/parts/%2.mp3").arg(partsKey, QLatin1String(part)), part);
             a.writeFile("books/" + partsKey + "/meta.json", "{}");
             a.writeFile("books/local-one/audio.json", oneFile);
             a.writeFile("books/local-one/audio.m4a", "the book's sound");
             a.writeFile("books/local-one/audio.mp3", "a sound of no row");
             a.writeFile("books/local-one/sections/0.txt", "a text of no text book");
             a.writeFile("books/local-cbz/comic.json", R"({"pages":["local-cbz/pages/0.jpg","local-cbz/pages/1.png"]})");
             for (const char *page : {"0.jpg", "1.png", "2.jpg"})
                 a.writeFile(QStringLiteral("books/local-cbz/pages/") + QLatin1String(page), page);
         },
         {}, {},
         {"books/" + partsKey + "/parts/003.mp3", "books/local-one/audio.mp3", "books/local-one/sections/0.txt", "books/local-cbz/pages/2.jpg"},
         {0, 0, 4}},
        // Each description here says something of its book that its rows do not: it stays out, and so do the
        // pages and parts only it names; a one-file book's own sound comes back all the same.
        {"descriptions that do not describe their books as their rows do",
         [&](BackupInstall &a) {
             a.exec("INSERT INTO user_books (book_key, title, format, created_at, custom_tags, source_url, origin, section_count) "
                    "VALUES (?, 'Parts', 'mp3', 1, '[]', ?, 'catalog', 2), ('local-one', 'One', 'm4b', 1, '[]', 'https://a.example/one.m4b', 'link', 2), "
                    "('local-cbz', 'Comic', 'cbz', 1, '[]', NULL, 'local', 2), ('book:pdf', 'Paper', 'pdf', 1, '[]', NULL, 'local', 1), "
                    "('book:txt', 'Plain', 'txt', 1, '[]', NULL, 'local', 1)",
                    {sqlText(partsKey), sqlText(partsUrl)});
             a.exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES "
                    "(?, 0, 'P1', '', 1, 1), (?, 1, 'P2', '', 1, 1), ('local-one', 0, 'C1', '', 1, 1), ('local-one', 1, 'C2', '', 1, 1), "
                    "('book:pdf', 0, 'S', 'book_pdf/sections/0.txt', 1, 1), ('book:txt', 0, 'S', 'book_txt/sections/0.txt', 1, 1)",
                    {sqlText(partsKey), sqlText(partsKey)});
             a.writeFile("books/" + partsKey + "/audio.json", parts(3));
             for (const char *part : {"001", "002", "003"})
                 a.writeFile(QStringLiteral("books/%1/parts/%2.mp3").arg(partsKey, QLatin1String(part)), part);
             a.writeFile("books/local-one/audio.json", parts(2));
             a.writeFile("books/local-one/audio.m4a", "the book's sound");
             a.writeFile("books/local-one/parts/001.mp3", "1");
             a.writeFile("books/local-one/parts/002.mp3", "2");
             a.writeFile("books/local-cbz/comic.json", R"({"pages":["local-cbz/pages/0.jpg","local-cbz/pages/1.png","local-cbz/pages/2.jpg"]})");
             for (const char *page : {"0.jpg", "1.png", "2.jpg"})
                 a.writeFile(QStringLiteral("books/local-cbz/pages/") + QLatin1String(page), page);
             a.writeFile("books/book_pdf/sections/0.txt", "paper");
             a.writeFile("books/book_pdf/nav.json", QByteArray(1 << 20, '\0'));
             a.writeFile("books/book_txt/sections/0.txt", "plain");
             a.writeFile("books/book_txt/nav.json", R"({"v":1,"toc":[{"t":"S","d":0,"s":0,"o":0}]})");
             // A navigation document that points past its book's one section.
             a.writeFile("books/book_x1/nav.json", R"({"v":1,"toc":[{"t":"S","d":0,"s":7,"o":0}]})");
         },
         {}, {},
         {"books/" + partsKey + "/audio.json", "books/" + partsKey + "/parts/001.mp3", "books/" + partsKey + "/parts/002.mp3",
          "books/" + partsKey + "/parts/003.mp3", "books/local-one/audio.json", "books/local-one/parts/001.mp3",
          "books/local-one/parts/002.mp3", "books/local-cbz/comic.json", "books/local-cbz/pages/0.jpg", "books/local-cbz/pages/1.png",
          "books/local-cbz/pages/2.jpg", "books/book_pdf/nav.json", "books/book_txt/nav.json", "books/book_x1/nav.json"},
         {0, 0, 9, 0, 5}},
        {"a pipe over the navigation",
         [](BackupInstall &a) { a.writeFile("books/book_x1/nav.json", "{\"toc\":[]}"); },
         {}, [](const QString &archive) { setEntryMode(archive, "books/book_x1/nav.json", 010644); },
         {"books/book_x1/nav.json"}, {0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BackupInstall a;
        fillLibrary(a);
        if (c.library)
            c.library(a);
        const QString archive = a.exportTo(a.path("a.ondrelbak"), std::nullopt, QStringLiteral("device-a"), true);
        if (!c.added.isEmpty())
            appendEntries(archive, c.added);
        if (c.craft)
            c.craft(archive);
        QMap<QString, QByteArray> named = a.files();
        named.remove("reader_fonts/fam1/font.ttf");
        named.remove("reader_fonts/fam1/meta.json");
        for (const QString &file : c.leftOut)
            ASSERT_TRUE(named.remove(file)) << qPrintable(file);

        BackupInstall b;
        const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
        EXPECT_EQ(b.files(), named);
        EXPECT_EQ(summary.skips(RestoreFileKind::bookFile), c.skips);
        EXPECT_EQ(summary.skippedFiles, 0);
        // The report names each kind and why; the reader's family, which the settings do not use, is its
        // last line.
        QList<QPair<QString, qint64>> notes;
        for (const auto &[key, count] : {std::pair{"backupSkippedBookFilesTooLarge", c.skips.tooLarge},
                                         std::pair{"backupSkippedBookFilesUnused", c.skips.unused},
                                         std::pair{"backupSkippedBookFilesNotFiles", c.skips.notAFile},
                                         std::pair{"backupSkippedBookFilesMismatched", c.skips.mismatched}}) {
            if (count > 0)
                notes.append({QString::fromLatin1(key), count});
        }
        notes.append({"backupSkippedFontsUnused", 2});
        EXPECT_EQ(backupSkippedNotes(summary), notes);
    }
}

// The program's own backup of a one-file M4B of five chapters (made by ffmpeg, imported by the importer), given
// an audio.json that lists five parts and five part entries: the book's rows say it is one file whose sections
// are its chapters, so no part and not that description is written, the book's own sound comes back and is
// described afresh as the import described it, and the report names both kinds it left out.
TEST(BackupRestoreSafety, AOneFileAudiobooksCraftedPartListWritesNoPartAndKeepsItsSound)
{
    BackupInstall a;
    const QString m4b = a.path("in/Five_Tides.m4b");
    QDir().mkpath(a.path("in"));
    {
        QFile meta(a.path("in/chapters.txt"));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(";FFMETADATA1\ntitle=Five Tides\nartist=Test Voice\n");
        for (int i = 0; i < 5; ++i)
            meta.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Tide %3\n").arg(i * 2000).arg((i + 1) * 2000).arg(i + 1).toUtf8());
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-i",
                                            a.path("in/chapters.txt"), "-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac",
                                            "-b:a", "32k", "-f", "mp4", m4b});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    LocalBookImporter importer(*a.db);
    const QString key = runTask(importer.import(ImportFile::fromPath(m4b), {}, {})).bookKey;
    ASSERT_EQ(a.value("SELECT COUNT(*) FROM book_sections WHERE book_key = ?", {sqlText(key)}), SqlValue(qint64(5)));
    const QString folder = "books/" + key + "/";
    ASSERT_TRUE(QFileInfo::exists(a.path(folder + "audio.m4a")));

    const QString archive = a.exportTo(a.path("a.ondrelbak"), std::nullopt, QStringLiteral("device-a"), true);
    QJsonArray list;
    QList<QPair<QString, QByteArray>> crafted;
    for (int i = 1; i <= 5; ++i) {
        const QString part = QStringLiteral("parts/%1.m4a").arg(i, 3, 10, QLatin1Char('0'));
        list.append(QJsonObject{{"file", part}, {"url", QStringLiteral("https://a.example/%1").arg(i)}, {"start_ms", (i - 1) * 2000}, {"duration_ms", 2000}});
        crafted.append({"books/" + key + "/" + part, QByteArray(256 * 1024, char('0' + i))});
    }
    crafted.append({"books/" + key + "/audio.json",
                    QJsonDocument(QJsonObject{{"parts", list}, {"duration_ms", 10000}, {"chapters", QJsonArray()}}).toJson(QJsonDocument::Compact)});
    appendEntries(archive, crafted);

    BackupInstall b;
    const BackupRestoreSummary summary = b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_EQ(summary.booksRestored, 1);
    QMap<QString, QByteArray> expected;
    const QMap<QString, QByteArray> own = a.files();
    for (auto it = own.begin(); it != own.end(); ++it) {
        if (it.key().startsWith(folder))
            expected.insert(it.key(), it.value());
    }
    ASSERT_TRUE(expected.contains(folder + "audio.m4a") && expected.contains(folder + "audio.json"));
    EXPECT_EQ(b.files(), expected);
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM book_sections WHERE book_key = ? AND is_downloaded = 1", {sqlText(key)}), SqlValue(qint64(5)));
    EXPECT_EQ(summary.skips(RestoreFileKind::bookFile), (RestoreSkips{0, 0, 5, 0, 1}));
    EXPECT_EQ(backupSkippedNotes(summary), (QList<QPair<QString, qint64>>{{"backupSkippedBookFilesUnused", 5}, {"backupSkippedBookFilesMismatched", 1}}));
}

// Bookmarks and highlights without a uuid are matched by novel key, chapter and time: an escape in a novel key
// ("%2") keeps two different novels' rows apart instead of folding one into the other.
TEST(BackupRoundTrip, RowsWithoutAUuidOfKeysWithAnEscapeStayApart)
{
    const auto addRows = [](BackupInstall &lib, const QString &key) {
        lib.exec("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid) VALUES (?, 5, 0, '', 1740816930, '')",
                 {sqlText(key)});
        lib.exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, created_at, snippet, uuid) "
                 "VALUES (?, 5, 5, 5, 'yellow', '', 1740816930, 's', '')",
                 {sqlText(key)});
    };
    BackupInstall a;
    addRows(a, QStringLiteral("site:n%2"));
    const QString archive = a.exportTo(a.path("out.ondrelbak"));
    BackupInstall b;
    addRows(b, QStringLiteral("site:n5"));
    b.restoreFrom(archive, BackupRestoreMode::merge);
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM bookmarks"), SqlValue(qint64(2)));
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM highlights"), SqlValue(qint64(2)));
}
