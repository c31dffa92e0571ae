/*
 * Remembers the open reader in the preference store and, at launch, turns that record into the
 * locations that reopen it. markOpen and clearIf keep two preferences, a family key and a UTC time
 * in milliseconds, which read accepts only as a recent pair. resolveResumeStack runs the launch
 * path: the skip flag, the resume switch, the stored session, then a database lookup raced against
 * a time limit. A lookup that finds nothing, fails or runs late ends as an empty list, so the
 * caller needs no error handling for it.
 */
#include "core/router/launch_resume.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/router/resume_last_read_notifier.h"
#include "core/router/route_table.h"
#include "core/state/app_scope.h"

#include <QObject>

#include <coroutine>
#include <memory>

namespace ReaderSessionStore {

QCoro::Task<> markOpen(QString familyKey)
{
    // An empty key returns before the store is touched, so a session stored earlier stays as it
    // is.
    if (familyKey.isEmpty())
        co_return;
    try {
        PreferenceStore &store = AppScope::instance().prefs();
        store.setString(QString::fromLatin1(kFamilyKey), familyKey);
        store.setInt(QString::fromLatin1(kAtKey), AppScope::instance().clock().nowUtc().toMSecsSinceEpoch());
    } catch (...) {
        logRaw(QStringLiteral("[ReaderSession] markOpen failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<> clearIf(QString familyKey)
{
    try {
        PreferenceStore &store = AppScope::instance().prefs();
        // A reader that closes late must not wipe the session of one opened since: with "book:b"
        // stored, clearing "book:a" changes nothing.
        if (store.getString(QString::fromLatin1(kFamilyKey)) == familyKey) {
            store.remove(QString::fromLatin1(kFamilyKey));
            store.remove(QString::fromLatin1(kAtKey));
        }
    } catch (...) {
        logRaw(QStringLiteral("[ReaderSession] clear failed: ") + describeException(std::current_exception()));
    }
    co_return;
}

std::optional<QString> read(const PreferenceStore &store)
{
    const std::optional<QString> key = store.getString(QString::fromLatin1(kFamilyKey));
    const std::optional<qint64> at = store.getInt(QString::fromLatin1(kAtKey));
    if (!key || key->isEmpty() || !at)
        return std::nullopt;
    const qint64 now = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
    // Compared as plain numbers, so a stored time far outside the calendar cannot trip anything; a difference
    // too large for the type (a stored time near its least value) is as stale as any other.
    qint64 elapsed = 0;
    // The overflow test comes first, so elapsed is compared only when the subtraction fitted. A
    // time in the future, say after the clock was set back, gives a negative elapsed and is
    // refused. The limit is 86,400,000 ms, and exactly that much still passes.
    if (__builtin_sub_overflow(now, *at, &elapsed) || elapsed < 0
        || elapsed > std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count())
        return std::nullopt;
    return key;
}

} // namespace ReaderSessionStore

namespace {

// Answers whether a hidden category holds the key, ignoring soft-deleted categories and
// memberships alike. Table and column names are pasted into the SQL, since a placeholder cannot
// stand for an identifier, so callers must pass fixed names; the key itself is bound.
QCoro::Task<bool> anyHiddenCategory(AppDatabase &db, const QString &membershipTable, const QString &keyColumn,
                                    const QString &key)
{
    auto query = db.select(
        QStringLiteral("SELECT 1 FROM \"library_categories\" WHERE \"deleted_at\" IS NULL AND \"is_hidden\" = 1 "
                       "AND \"uuid\" IN (SELECT \"category_uuid\" FROM \"%1\" WHERE \"%2\" = ? AND \"deleted_at\" IS NULL) "
                       "LIMIT 1")
            .arg(membershipTable, keyColumn),
        {SqlValue(key)});
    const QList<SqlRow> rows = co_await query;
    co_return !rows.isEmpty();
}

} // namespace

namespace StartupResume {

QCoro::Task<QStringList> resolve(AppDatabase &db, QString familyKey)
{
    if (familyKey.startsWith(QLatin1String("book:"))) {
        // Drops the five characters of the prefix: "book:abc" is looked up as "abc". A key without
        // the prefix is treated below as a novel key and used whole.
        const QString bookKey = familyKey.mid(5);
        if (bookKey.isEmpty())
            co_return {};
        auto lookup = db.select(QStringLiteral("SELECT 1 FROM \"user_books\" WHERE \"book_key\" = ? LIMIT 1"),
                                {SqlValue(bookKey)});
        const QList<SqlRow> rows = co_await lookup;
        if (rows.isEmpty())
            co_return {};
        auto hidden = anyHiddenCategory(db, QStringLiteral("book_categories"), QStringLiteral("book_key"), bookKey);
        if (co_await hidden) {
            logRaw(QStringLiteral("[StartupResume] book ") + bookKey + QStringLiteral(" is on a hidden shelf — skipping"));
            co_return {};
        }
        co_return QStringList{QStringLiteral("/book/") + locationSegment(bookKey)};
    }
    auto novel = db.select(QStringLiteral("SELECT 1 FROM \"novels\" WHERE \"novel_key\" = ? LIMIT 1"),
                           {SqlValue(familyKey)});
    const QList<SqlRow> novels = co_await novel;
    if (novels.isEmpty())
        co_return {};
    auto hidden = anyHiddenCategory(db, QStringLiteral("novel_categories"), QStringLiteral("novel_key"), familyKey);
    if (co_await hidden) {
        logRaw(QStringLiteral("[StartupResume] ") + familyKey + QStringLiteral(" is on a hidden shelf — skipping"));
        co_return {};
    }
    auto progress = db.select(
        QStringLiteral("SELECT \"chapter_idx\" FROM \"reading_progress\" WHERE \"novel_key\" = ? LIMIT 1"),
        {SqlValue(familyKey)});
    const QList<SqlRow> rows = co_await progress;
    // A novel with no progress row, or whose stored value is not an integer, opens at chapter 0.
    qint64 chapter = 0;
    if (!rows.isEmpty()) {
        const SqlValue v = rows.first().value(u"chapter_idx");
        if (const qint64 *n = std::get_if<qint64>(&v))
            chapter = *n;
    }
    if (chapter < 0)
        co_return {};
    // Keys are escaped into the path, so no key can add or change a segment of the location.
    const QString segment = locationSegment(familyKey);
    // The novel's page precedes its reader in the list: key "n1" at chapter 3 gives "/novel/n1",
    // then "/novel/n1/reader/3".
    co_return QStringList{QStringLiteral("/novel/") + segment,
                          QStringLiteral("/novel/") + segment + QStringLiteral("/reader/") + QString::number(chapter)};
}

QCoro::Task<QStringList> resolveStack(AppDatabase &db, QString familyKey)
{
    // QCoro tasks start at the call, so resolve is already under way when the limit is put on it.
    auto within = withinBudget(resolve(db, familyKey));
    co_return co_await within;
}

QCoro::Task<QStringList> withinBudget(QCoro::Task<QStringList> lookup)
{
    // Still unset after the race means that time ran out; a set but empty list means the lookup
    // finished and found nothing to reopen.
    std::optional<QStringList> stack;
    try {
        auto raced = withinLimit(&AppScope::instance().clock(), kBudget, std::move(lookup));
        stack = co_await raced;
    } catch (...) {
        logRaw(QStringLiteral("[StartupResume] resolve failed: ") + describeException(std::current_exception()));
        co_return {};
    }
    if (!stack) {
        logRaw(QStringLiteral("[StartupResume] lookup exceeded budget — skipping"));
        co_return {};
    }
    co_return *stack;
}

} // namespace StartupResume

QString bracketList(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<QStringList> resolveResumeStack(PreferenceStore &store, bool skip)
{
    // The checks go from cheap to dear: a skipped launch reads no preference, and without a recent
    // session the database is not asked for.
    if (skip)
        co_return {};
    if (!ResumeLastReadNotifier::load(store))
        co_return {};
    const std::optional<QString> key = ReaderSessionStore::read(store);
    if (!key)
        co_return {};
    // Catches what withinBudget cannot, such as an exception from fetching the database, which
    // happens before its try block is entered.
    try {
        AppDatabase &db = DatabaseService::instance().db();
        auto lookup = StartupResume::resolveStack(db, *key);
        QStringList stack = co_await lookup;
        logRaw(QStringLiteral("[main] resume stack → ") + bracketList(stack));
        // The start-up holds this reader's place against pulled server progress for a while (the account
        // area's hold lives above this layer).
        co_return stack;
    } catch (...) {
        logRaw(QStringLiteral("[main] resume lookup failed: ") + describeException(std::current_exception()));
        co_return {};
    }
}
