// Stored value forms, the string list converter, the JSON and backup forms of rows and the text forms.

#include "core/database/tables/generated/app_database_schema.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "memory_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// The text carries no zone offset, so Qt reads it as local time and the instant depends on the
// zone the test runs in. Expected seconds are therefore worked out through the same helper instead
// of being written as fixed numbers.
QDateTime local(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Each case is written through a companion insert, then checked twice: as the raw column value and
// as the row read back. A wrong value on disk thus cannot be hidden by a matching mistake on the
// way back.
TEST(StoredValues, DateTimesKeepWholeSecondsAndReadBackAsLocalTime)
{
    const AppDatabaseSchema schema;
    MemoryDb db;
    ASSERT_TRUE(db.run(schema.pendingLibraryRemovals().createTableSql()));

    struct Case
    {
        const char *key;
        QDateTime written;
        // Seconds since the epoch that the column must hold.
        qint64 stored;
    };
    // Fractions are cut off, not rounded: 12:00:00.999 stays at 12:00:00. Before the epoch the cut
    // goes towards zero, so -1500 ms is stored as -1, where rounding down would give -2. The last
    // case is given in UTC and must still come back as local time.
    const QList<Case> cases = {
        {"noon", local("2026-06-01T12:00:00.750"), local("2026-06-01T12:00:00").toSecsSinceEpoch()},
        {"almost-next", local("2026-06-01T12:00:00.999"), local("2026-06-01T12:00:00").toSecsSinceEpoch()},
        {"before-epoch", QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC), -1},
        {"utc-given", QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC), 1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(db.run(schema.pendingLibraryRemovals().insert(PendingLibraryRemovalsCompanion::insert(c.key, c.written))));
        const QList<SqlRow> rows = db.query(QStringLiteral("SELECT * FROM pending_library_removals WHERE novel_key = ?"),
                                            {sqlText(QString::fromLatin1(c.key))});
        // Must stop the test here: rows[0] below is not valid on an empty list.
        ASSERT_EQ(rows.size(), 1);
        // std::get throws when the value holds another type, so this line also proves that the
        // column is stored as an integer and not as text.
        EXPECT_EQ(std::get<qint64>(rows[0].value(u"client_updated_at")), c.stored) << c.key;
        const PendingLibraryRemovalLocal row = schema.pendingLibraryRemovals().readRow(rows[0]);
        EXPECT_EQ(row.clientUpdatedAt.timeSpec(), Qt::LocalTime) << c.key;
        EXPECT_EQ(row.clientUpdatedAt.toSecsSinceEpoch(), c.stored) << c.key;
        EXPECT_EQ(row.clientUpdatedAt.time().msec(), 0) << c.key;
    }
    // 12:00:00.750 local reads back as 12:00:00.000 local time of the same day.
    const PendingLibraryRemovalLocal noon = schema.pendingLibraryRemovals().readRow(
        db.query(QStringLiteral("SELECT * FROM pending_library_removals WHERE novel_key = 'noon'")).first());
    EXPECT_EQ(noon.clientUpdatedAt, local("2026-06-01T12:00:00.000"));
    EXPECT_EQ(noon.clientUpdatedAt.date(), QDate(2026, 6, 1));
    EXPECT_EQ(noon.clientUpdatedAt.time(), QTime(12, 0, 0));
}

// Local times written one after another, in a zone whose clocks go back: the two readings of 02:30 on the
// night of the change are an hour apart and must stay so, however the writes follow each other.
TEST(StoredValues, LocalTimesInTheRepeatedHourKeepTheirOwnInstants)
{
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether TZ was
    // set at all has to be remembered apart from its value.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the new TZ; the conversions below depend on it.
    tzset();
    const qint64 summer = 1792888200; // 2026-10-25 00:30 UTC, 02:30 summer time
    const qint64 winter = summer + 3600; // 01:30 UTC, 02:30 again in winter time
    const QDateTime first = QDateTime::fromSecsSinceEpoch(summer, Qt::LocalTime);
    const QDateTime second = QDateTime::fromSecsSinceEpoch(winter, Qt::LocalTime);
    // Proves that the zone change took hold: the same clock time, but a different daylight flag.
    // In a zone without the change the two readings would differ in time, and the checks below
    // would say nothing about the repeated hour.
    ASSERT_EQ(first.time(), second.time());
    ASSERT_NE(first.isDaylightTime(), second.isDaylightTime());
    // The order matters. Repeats and switches in both directions would expose a conversion that
    // reuses its last result because the clock time is equal: after the first reading, the second
    // must give 1792891800, not 1792888200 again. The other entries add a fraction that is
    // dropped, the later instant given in UTC, and the same clock time one day earlier.
    const QList<std::pair<QDateTime, qint64>> writes = {
        {first, summer}, {first, summer}, {second, winter}, {second, winter}, {first, summer},
        {first.addMSecs(400), summer}, {QDateTime::fromSecsSinceEpoch(winter, Qt::UTC), winter},
        {second, winter}, {first.addSecs(-86400), summer - 86400},
    };
    for (qsizetype i = 0; i < writes.size(); ++i)
        EXPECT_EQ(std::get<qint64>(FieldCodec::toSql(writes[i].first)), writes[i].second) << "write " << i;
    // Read back in turn, each stored second gives its own reading of the hour.
    const TableSpec &spec = PendingLibraryRemovalsTable::tableSpec();
    // Both readings show 02:30, so the time alone could not tell them apart; the seconds and the
    // daylight flag do.
    for (const qint64 stored : {summer, summer, winter, summer, winter, winter}) {
        const QDateTime read = FieldCodec::readDateTime(SqlValue{stored}, spec, 1);
        EXPECT_EQ(read.toSecsSinceEpoch(), stored);
        EXPECT_EQ(read.isDaylightTime(), stored == summer);
        EXPECT_EQ(read.time(), QTime(2, 30));
    }
    // An unset TZ is removed again rather than written back as an empty one, because an empty TZ
    // selects UTC while an unset one leaves the system's zone in force.
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}

// Reading never fails: text that is not a JSON array made up of strings gives an empty list. One
// wrong element empties the whole list instead of being left out, so [1,"a"] gives nothing and not
// "a".
TEST(StoredValues, StringListConverterReadsOnlyArraysOfStrings)
{
    const QList<QPair<QString, QStringList>> reads = {
        {QStringLiteral(R"(["a","b"])"), {"a", "b"}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral(R"({"a":"b"})"), {}},
        {QStringLiteral(R"([1,"a"])"), {}},
        {QStringLiteral(R"(["a",null])"), {}},
        {QStringLiteral(R"("a")"), {}},
        {QString(), {}},
    };
    for (const auto &[text, list] : reads)
        EXPECT_EQ(StringListConverter::fromSql(text), list) << qPrintable(text);

    // An empty list is written as an array, not as empty text. The text is compact, keeps letters
    // outside ASCII as they are and escapes quotes; the comparisons are literal, so a change of
    // form shows here even if it would still parse.
    EXPECT_EQ(StringListConverter::toSql({}), QStringLiteral("[]"));
    EXPECT_EQ(StringListConverter::toSql({"a", "b c"}), QStringLiteral(R"(["a","b c"])"));
    EXPECT_EQ(StringListConverter::toSql({QStringLiteral("Größe 日本"), QStringLiteral("q\"")}),
              QStringLiteral(R"(["Größe 日本","q\""])"));
    // The nullable forms pass null through in both directions, while the text [] stays a list with
    // no entries. Turning one into the other would lose the difference the next test relies on.
    EXPECT_EQ(StringListConverter::toSqlNullable(std::nullopt), std::nullopt);
    EXPECT_EQ(StringListConverter::fromSqlNullable(std::nullopt), std::nullopt);
    EXPECT_EQ(StringListConverter::fromSqlNullable(QStringLiteral("[]")), QStringList());
}

// Follows that difference through a real table: customTags is left unset in one row, set to an
// empty list in another, and the two must still differ after reading.
TEST(StoredValues, NullableListsTellNoOverrideFromAnEmptyOverride)
{
    const AppDatabaseSchema schema;
    MemoryDb db;
    ASSERT_TRUE(db.run(schema.novels().createTableSql()));
    const QDateTime now = local("2026-03-01T10:00:00");
    ASSERT_TRUE(db.run(schema.novels().insert(NovelsCompanion::insert("none", "t", "a", now, now))));
    ASSERT_TRUE(db.run(schema.novels().insert(NovelsCompanion::insert("empty", "t", "a", now, now).withCustomTags(QStringList{}))));
    // Plain SQL puts in a list the converter would not write, since it takes only strings. The
    // zero dates fill columns the row needs and play no part in the check.
    ASSERT_TRUE(db.run(SqlStatement{QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, tags) "
                                                   "VALUES ('broken', 't', 'a', 0, 0, ?)"),
                                    {sqlText(QStringLiteral("[1,\"x\"]"))}}));
    // The query has no ORDER BY, so rows are looked up by key and not by the order they arrive in.
    QHash<QString, NovelLocal> byKey;
    for (const SqlRow &row : db.query(QStringLiteral("SELECT * FROM novels")))
        byKey.insert(std::get<QString>(row.value(u"novel_key")), schema.novels().readRow(row));
    EXPECT_EQ(byKey["none"].customTags, std::nullopt);
    EXPECT_EQ(byKey["empty"].customTags, QStringList());
    // tags is not nullable, so unreadable text becomes an empty list here and not a missing value.
    EXPECT_EQ(byKey["broken"].tags, QStringList());
}

// Shared by the JSON tests. It mixes filled members with optional ones left unset, such as
// customTags, so that one row covers both written values and nulls.
NovelLocal sampleNovel()
{
    NovelLocal novel;
    novel.id = 7;
    novel.novelKey = QStringLiteral("rr-123");
    novel.title = QStringLiteral("Title");
    novel.author = QStringLiteral("Author");
    novel.addedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::LocalTime);
    // The epoch itself, on purpose: code that took zero for a missing date would show up in the
    // JSON as null.
    novel.lastReadAt = QDateTime::fromSecsSinceEpoch(0, Qt::LocalTime);
    novel.tags = {"fantasy", "litrpg"};
    novel.isByoHtml = true;
    novel.sourceVariants = QStringList{"web", "ai"};
    novel.aiEnabled = false;
    novel.shelfPosition = 2.5;
    novel.readingStatusAt = QDateTime::fromSecsSinceEpoch(1, Qt::LocalTime);
    return novel;
}

// The same row is turned into JSON with and without the backup serializer. Key order is part of
// what is checked, as well as the values.
TEST(JsonForm, NovelJsonKeepsColumnOrderAndItsOneOwnKey)
{
    const NovelLocal novel = sampleNovel();
    const OrderedJsonObject json = novel.toJson();
    const QStringList keys = json.keys();
    // Stops before mid() and last() are used on a list of another length. The count changes
    // whenever an exported key is added or removed.
    ASSERT_EQ(keys.size(), 37);
    EXPECT_EQ(keys.mid(0, 3), QStringList({"id", "novel_key", "title"}));
    EXPECT_EQ(keys.last(), QStringLiteral("shelfPositionSyncedAt"));
    EXPECT_TRUE(keys.contains(QStringLiteral("coverUrl")));

    // Booleans must come out as JSON booleans, not as the 0 and 1 the database holds; false must
    // not turn into null either.
    EXPECT_EQ(json.value("isByoHtml"), QJsonValue(true));
    EXPECT_EQ(json.value("aiEnabled"), QJsonValue(false));
    EXPECT_EQ(json.value("tags"), QJsonValue(QJsonArray{"fantasy", "litrpg"}));
    EXPECT_TRUE(json.value("customTags").isNull());
    EXPECT_TRUE(json.value("cdnCoverUrl").isNull());
    // No serializer: integer milliseconds. Backup serializer: UTC ISO text with zero milliseconds.
    EXPECT_EQ(json.value("readingStatusAt"), QJsonValue(qint64(1000)));
    EXPECT_EQ(json.value("lastReadAt"), QJsonValue(qint64(0)));
    // The serializer changes how dates are written: readingStatusAt, one second after the epoch,
    // is 1000 above and 1970-01-01T00:00:01.000Z here. A missing date stays null.
    const OrderedJsonObject backup = novel.toJson(backupValueSerializer());
    EXPECT_EQ(backup.value("lastReadAt"), QJsonValue(QStringLiteral("1970-01-01T00:00:00.000Z")));
    EXPECT_EQ(backup.value("readingStatusAt"), QJsonValue(QStringLiteral("1970-01-01T00:00:01.000Z")));
    EXPECT_TRUE(backup.value("customSyncedAt").isNull());

    const QByteArray text = json.toJsonText();
    // Order can be checked only on the text, because QJsonObject sorts its keys. The comparison
    // after it parses the text again and covers the content.
    EXPECT_TRUE(text.startsWith(R"({"id":7,"novel_key":"rr-123","title":"Title",)")) << text.constData();
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), json.toObject());
}

// Goes through JSON text and parses it again, as a written backup would be, instead of handing
// objects straight over.
TEST(JsonForm, BackupFormReadsBackToTheSameRow)
{
    const NovelLocal novel = sampleNovel();
    const QJsonObject backup = QJsonDocument::fromJson(novel.toJson(backupValueSerializer()).toJsonText()).object();
    // No serializer is passed for reading the ISO dates, although the row was written with the
    // backup one. The next line reads the form with millisecond numbers into the same row.
    EXPECT_EQ(NovelLocal::fromJson(backup), novel);
    EXPECT_EQ(NovelLocal::fromJson(novel.toJson().toObject(), defaultValueSerializer()), novel);

    // Values are given in member order. The two nullopt entries are clientUpdatedAt and deletedAt,
    // with syncedAt set between them, so a swap of neighbouring date members would be noticed.
    LibraryCategoryLocal category{3, "u-1", "Shelf", "#D4A574", 2, true, local("2026-01-02T03:04:05"), std::nullopt,
                                  local("2026-01-02T03:04:06"), std::nullopt};
    const OrderedJsonObject categoryJson = category.toJson(backupValueSerializer());
    EXPECT_EQ(categoryJson.keys(), QStringList({"id", "uuid", "name", "color", "position", "isHidden", "createdAt",
                                                "clientUpdatedAt", "syncedAt", "deletedAt"}));
    EXPECT_EQ(categoryJson.value("isHidden"), QJsonValue(true));
    EXPECT_TRUE(categoryJson.value("deletedAt").isNull());
    EXPECT_EQ(LibraryCategoryLocal::fromJson(categoryJson.toObject()), category);
}

// Missing input is treated by kind: text becomes empty, numbers 0, booleans false and optional
// values null, while a required date or list makes the read fail.
TEST(JsonForm, FromJsonFillsMissingScalarsAndRefusesMissingDatesAndLists)
{
    // One object uses both date forms, a number and ISO text. The tags hold a number and a
    // boolean, which become the texts 1 and true; StringListConverter would give an empty list for
    // the same array.
    QJsonObject minimal{{"novelKey", "ignored"}, {"addedAt", 0}, {"lastReadAt", "2024-05-01T12:30:00.000Z"}, {"tags", QJsonArray{1, "x", true}}};
    const NovelLocal novel = NovelLocal::fromJson(minimal);
    EXPECT_EQ(novel.novelKey, QString()); // the novels table reads its key from "novel_key" only
    EXPECT_EQ(novel.title, QString());
    EXPECT_EQ(novel.chapterCount, 0);
    EXPECT_FALSE(novel.isByoHtml);
    EXPECT_EQ(novel.customTitle, std::nullopt);
    // Comparing date-times compares instants, so this passes whatever time spec the result has.
    // The next line checks the spec on its own.
    EXPECT_EQ(novel.lastReadAt, QDateTime(QDate(2024, 5, 1), QTime(12, 30), Qt::UTC));
    EXPECT_EQ(novel.lastReadAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(novel.tags, QStringList({"1", "x", "true"}));

    // Each object is valid but for the point it is named after, so the error can have only that
    // cause. A title that is missing reads as empty text, but one of the wrong type is refused;
    // tags given as the text [] are no list. The largest 64-bit integer is about 9.22e18, so 1e20
    // and -1e19 both lie outside the range.
    const QList<QPair<const char *, QJsonObject>> failing = {
        {"no addedAt", QJsonObject{{"lastReadAt", 0}, {"tags", QJsonArray{}}}},
        {"null lastReadAt", QJsonObject{{"addedAt", 0}, {"lastReadAt", QJsonValue::Null}, {"tags", QJsonArray{}}}},
        {"no tags", QJsonObject{{"addedAt", 0}, {"lastReadAt", 0}}},
        {"tags not an array", QJsonObject{{"addedAt", 0}, {"lastReadAt", 0}, {"tags", "[]"}}},
        {"bad date text", QJsonObject{{"addedAt", "yesterday"}, {"lastReadAt", 0}, {"tags", QJsonArray{}}}},
        {"title not text", QJsonObject{{"addedAt", 0}, {"lastReadAt", 0}, {"tags", QJsonArray{}}, {"title", 5}}},
        // Whole numbers past the 64-bit range are no millisecond count and no integer (not 1970, not 0).
        {"addedAt past every date-time", QJsonObject{{"addedAt", 1e20}, {"lastReadAt", 0}, {"tags", QJsonArray{}}}},
        {"chapterCount past 64 bits", QJsonObject{{"addedAt", 0}, {"lastReadAt", 0}, {"tags", QJsonArray{}}, {"chapterCount", -1e19}}},
    };
    for (const auto &[what, json] : failing)
        EXPECT_THROW(NovelLocal::fromJson(json), JsonReadError) << what;

    // Integer reals widen; missing reals are 0.0.
    const ReadingProgressLocal progress = ReadingProgressLocal::fromJson(QJsonObject{{"scrollPercent", 1}, {"updatedAt", 1000}});
    // The JSON held the whole number 1; chapterIdx was not given and falls back to 0, and 1000 ms
    // is one second after the epoch.
    EXPECT_DOUBLE_EQ(progress.scrollPercent, 1.0);
    EXPECT_EQ(progress.chapterIdx, 0);
    EXPECT_EQ(progress.updatedAt, QDateTime::fromSecsSinceEpoch(1));
    EXPECT_THROW(ChapterLocal::fromJson(QJsonObject{{"novelKey", "n"}}), JsonReadError);
}

// Rows print plain values, while companions wrap each field so that a value, a null and a field
// never set can be told apart.
TEST(TextForm, RowsAndCompanionsPrintTheirFieldsInColumnOrder)
{
    const ChapterReadLocal mark{4, "n", 2, true, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
    EXPECT_EQ(mark.toString(),
              QStringLiteral("ChapterReadLocal(id: 4, novelKey: n, idx: 2, isRead: true, updatedAt: 1970-01-01T00:00:00.000Z)"));

    // position is set to null, which counts as present and prints as Value(null). addedAt and
    // rowid are not touched and print as Value.absent().
    SourceFavoritesCompanion favorite;
    favorite.sourceHost = QStringLiteral("example.org");
    favorite.position = std::nullopt;
    EXPECT_EQ(favorite.toString(),
              QStringLiteral("SourceFavoritesCompanion(sourceHost: Value(example.org), position: Value(null), "
                             "addedAt: Value.absent(), rowid: Value.absent())"));

    // A value-initialised row: numbers print as 0, empty text leaves nothing after the colon, and
    // a null prints as the word null.
    const DownloadJobLocal job{};
    EXPECT_TRUE(job.toString().startsWith(QStringLiteral("DownloadJobLocal(id: 0, jobId: , ")));
    EXPECT_TRUE(job.toString().endsWith(QStringLiteral("orchestration: , variant: null)")));
}

// A field takes its own type, or a number it holds without loss, implicitly; anything else only when
// converted explicitly.
static_assert(std::is_convertible_v<qint64, Value<qint64>> && std::is_convertible_v<QString, Value<QString>>);
// Widening an int to 64 bits loses nothing. nullopt converts too, which is what lets a field be
// set to null by plain assignment.
static_assert(std::is_convertible_v<int, Value<qint64>> && std::is_convertible_v<std::nullopt_t, Value<QString>>);
// A double may carry a fraction, so it has to be converted explicitly.
static_assert(!std::is_convertible_v<double, Value<qint64>> && std::is_constructible_v<Value<qint64>, double>);
// 64 bits may not fit into an int, and an int may hold more than a boolean can.
static_assert(!std::is_convertible_v<qint64, Value<int>> && !std::is_convertible_v<int, Value<bool>>);
// A boolean would fit into an integer but is kept out as a different kind of value. A double holds
// whole numbers exactly only up to 2^53, so a 64-bit integer may lose digits.
static_assert(!std::is_convertible_v<bool, Value<qint64>> && !std::is_convertible_v<qint64, Value<double>>);
static_assert(!std::is_convertible_v<const char *, Value<QString>> && std::is_constructible_v<Value<QString>, const char *>);
// In plain C++ a pointer converts to bool, so text assigned to a boolean field would quietly
// become true; assignment is closed as well as conversion.
static_assert(!std::is_assignable_v<Value<bool> &, const char *> && !std::is_assignable_v<Value<qint64> &, double>);

// The flag decides what a null in the row becomes: absent, so that the field is left out of the
// columns, or a present null that is written.
TEST(Companions, RowConversionsTurnNullsIntoAbsentFieldsOnRequest)
{
    const LibraryCategoryLocal category{1, "u", "n", "#000000", 0, false, local("2026-01-01T00:00:00"), std::nullopt,
                                        std::nullopt, std::nullopt};
    const LibraryCategoriesCompanion absent = category.toCompanion(true);
    EXPECT_TRUE(absent.clientUpdatedAt.isAbsent());
    EXPECT_TRUE(absent.deletedAt.isAbsent());
    EXPECT_TRUE(absent.uuid.hasValue());
    const LibraryCategoriesCompanion nulls = category.toCompanion(false);
    EXPECT_TRUE(nulls.deletedAt.isNull());

    // Ten fields less the three nulls, clientUpdatedAt, syncedAt and deletedAt, leave seven.
    EXPECT_EQ(category.toColumns(true).size(), 7);
    const ColumnValues all = category.toColumns(false);
    ASSERT_EQ(all.size(), 10);
    // Positions count from 0 in column order: id, uuid, name, color, position, is_hidden. The
    // boolean is stored as the integer 0.
    EXPECT_EQ(all[5].name(), QStringLiteral("is_hidden"));
    EXPECT_EQ(all[5].value, sqlInt(0));
    EXPECT_TRUE(isSqlNull(all[9].value));

    const ReadingProgressCompanion prepared = ReadingProgressCompanion::insert("n", local("2026-01-01T00:00:00"));
    // The with methods return a changed copy, so prepared keeps its absent syncedAt. Passing an
    // absent value unsets a field again.
    const ReadingProgressCompanion changed = prepared.withSyncedAt(local("2026-01-01T00:00:05")).withId(Value<qint64>::absent());
    EXPECT_TRUE(prepared.syncedAt.isAbsent());
    EXPECT_TRUE(changed.syncedAt.hasValue());
    EXPECT_EQ(changed.novelKey, prepared.novelKey);
    const ColumnValues present = changed.toColumns();
    // The two fields given to insert and syncedAt make three; absent fields, id among them, take
    // no place. Order is that of the columns, not of the calls.
    ASSERT_EQ(present.size(), 3);
    EXPECT_EQ(present[0].name(), QStringLiteral("novel_key"));
    EXPECT_EQ(present[2].name(), QStringLiteral("synced_at"));
}

} // namespace
