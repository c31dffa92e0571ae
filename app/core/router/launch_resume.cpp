#include "core/router/launch_resume.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/resume_last_read_notifier.h"
#include "core/router/route_table.h"
#include "core/state/app_scope.h"

#include <QObject>

#include <coroutine>
#include <memory>

namespace ReaderSessionStore {

QCoro::Task<> markOpen(QString familyKey)
{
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
    if (__builtin_sub_overflow(now, *at, &elapsed) || elapsed < 0
        || elapsed > std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count())
        return std::nullopt;
    return key;
}

} // namespace ReaderSessionStore

namespace {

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

// The first of a lookup and a deadline; the lookup may go on by itself after the deadline.
struct BudgetState {
    bool done = false;
    bool timedOut = false;
    QStringList value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    // Destroyed when the race is settled, which ends the deadline's wait: a deadline never stays behind a
    // lookup that won.
    std::unique_ptr<QObject> deadline = std::make_unique<QObject>();
    void finish()
    {
        if (done)
            return;
        done = true;
        deadline.reset();
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

struct BudgetAwaiter {
    std::shared_ptr<BudgetState> state;
    bool await_ready() const { return state->done; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    void await_resume() const {}
};

QCoro::Task<> runLookup(std::shared_ptr<BudgetState> state, QCoro::Task<QStringList> lookup)
{
    try {
        QStringList value = co_await lookup;
        if (!state->done)
            state->value = std::move(value);
    } catch (...) {
        if (!state->done)
            state->error = std::current_exception();
    }
    state->finish();
}

QCoro::Task<> runDeadline(std::shared_ptr<BudgetState> state, std::chrono::milliseconds budget)
{
    auto wait = AppScope::instance().clock().delay(budget, state->deadline.get());
    co_await wait;
    if (!state->done)
        state->timedOut = true;
    state->finish();
}

} // namespace

namespace StartupResume {

QCoro::Task<QStringList> resolve(AppDatabase &db, QString familyKey)
{
    if (familyKey.startsWith(QLatin1String("book:"))) {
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
    co_return QStringList{QStringLiteral("/novel/") + segment,
                          QStringLiteral("/novel/") + segment + QStringLiteral("/reader/") + QString::number(chapter)};
}

QCoro::Task<QStringList> resolveStack(AppDatabase &db, QString familyKey)
{
    auto within = withinBudget(resolve(db, familyKey));
    co_return co_await within;
}

QCoro::Task<QStringList> withinBudget(QCoro::Task<QStringList> lookup)
{
    auto state = std::make_shared<BudgetState>();
    runLookup(state, std::move(lookup));
    if (!state->done)
        runDeadline(state, kBudget);
    // A named awaiter: built in braces inside the co_await, GCC 12 destroys it twice, and its second release
    // of the state freed it under the deadline still waiting on it.
    BudgetAwaiter settled{state};
    co_await settled;
    if (state->timedOut) {
        logRaw(QStringLiteral("[StartupResume] lookup exceeded budget — skipping"));
        co_return {};
    }
    if (state->error) {
        logRaw(QStringLiteral("[StartupResume] resolve failed: ") + describeException(state->error));
        co_return {};
    }
    co_return state->value;
}

} // namespace StartupResume

QString bracketList(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<QStringList> resolveResumeStack(PreferenceStore &store, bool skip)
{
    if (skip)
        co_return {};
    if (!ResumeLastReadNotifier::load(store))
        co_return {};
    const std::optional<QString> key = ReaderSessionStore::read(store);
    if (!key)
        co_return {};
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
