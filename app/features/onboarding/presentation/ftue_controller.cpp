/*
 * Keeps first-use state in row 1 of onboarding_state, namely the set of coach marks already shown
 * and the flag of the first-novel reward, and logs the related analytics events. The set is stored
 * as JSON text and grows by reading, merging and writing inside one transaction, so marks stored
 * at nearly the same time do not overwrite each other. The reward runs through the wallet, which
 * is handed a claim step that sets the flag and adds every known mark to the set.
 */
#include "features/onboarding/presentation/ftue_controller.h"

#include "core/analytics/analytics_service.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/onboarding_state_table.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("Ftue");

OnboardingStateLocal readRow(SqlConnection &conn, const OnboardingStateTable &table)
{
    const QList<OnboardingStateLocal> rows = conn.selectRows(table, QStringLiteral("SELECT * FROM onboarding_state WHERE id = 1"));
    // The code here only updates row 1 and never creates it, so a missing row is an error and not
    // a fresh start.
    if (rows.isEmpty())
        throw std::runtime_error("onboarding_state has no row 1");
    return rows.first();
}

// Reads row 1's shown set, adds `ids` and writes the set back when it grew; all in the caller's job.
void addShown(SqlConnection &conn, const OnboardingStateTable &table, const QSet<QString> &current, const QStringList &ids)
{
    QSet<QString> next = current;
    for (const QString &id : ids)
        next.insert(id);
    // Ids are only ever added, so an equal size means an equal set and the write can be skipped.
    // With {a} stored, adding a keeps size 1 and writes nothing; adding b makes 2 and writes both.
    if (next.size() == current.size())
        return;
    OnboardingStateCompanion change;
    change.coachMarksShown = FtueController::writeShownSet(next);
    conn.execute(table.update(change, SqlFilter::equals(table.id(), sqlInt(1))));
}

QCoro::Task<> markInOneJob(QStringList ids)
{
    AppDatabase &db = DatabaseService::instance().db();
    // Reading and writing share one transaction, so no other write can slip in between and be
    // lost. The ids are copied into the job.
    auto write = db.runInTransaction([table = db.onboardingState(), ids](SqlConnection &conn) {
        addShown(conn, table, FtueController::readShownSet(readRow(conn, table).coachMarksShown), ids);
    });
    co_await write;
}

} // namespace

FtueController &FtueController::instance()
{
    return AppScope::instance().get<FtueController>();
}

std::unique_ptr<FtueController> FtueController::create(AppScope &)
{
    return std::unique_ptr<FtueController>(new FtueController());
}

FtueController *FtueController::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

const QStringList &FtueController::knownMarks()
{
    // awardFirstNovel and markAllShown store this whole list, so an id added here is covered by
    // both.
    static const QStringList kMarks{QStringLiteral("add_door_novel"),        QStringLiteral("add_pick_source_btn"),
                                    QStringLiteral("add_first_source_item"), QStringLiteral("browser_pick_novel_hint"),
                                    QStringLiteral("browser_add_fab"),       QStringLiteral("add_confirm_btn")};
    return kMarks;
}

// Text that is empty, does not parse or is not an array reads as an empty set, so damaged state
// does not throw.
QSet<QString> FtueController::readShownSet(const QString &stored)
{
    QSet<QString> ids;
    if (stored.isEmpty())
        return ids;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return ids;
    for (const QJsonValue &value : document.array()) {
        // One entry that is not a string voids the whole set, including the ids read before it.
        if (!value.isString())
            return {};
        ids.insert(value.toString());
    }
    return ids;
}

QString FtueController::writeShownSet(const QSet<QString> &ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    // A QSet has no fixed order, so sorting makes equal sets give equal text: {b, a} is stored as
    // ["a","b"].
    std::sort(sorted.begin(), sorted.end()); // QString's operator< compares code units
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
}

QCoro::Task<bool> FtueController::isPending(QString)
{
    co_return false;
}

QCoro::Task<> FtueController::markShown(QString id, QString screen)
{
    // Logged on each call and before the write, so a repeated id is counted again although the
    // stored set stays as it is.
    AnalyticsService::instance().logEvent(QStringLiteral("ftue_coach_mark_shown"),
                                          {{QStringLiteral("mark_id"), id}, {QStringLiteral("screen"), screen}});
    auto write = markInOneJob({id});
    co_await write;
}

QCoro::Task<> FtueController::markAllShown()
{
    auto write = markInOneJob(knownMarks());
    co_await write;
}

QCoro::Task<bool> FtueController::maybeAwardFirstNovel(QString novelKey)
{
    auto awarding = awardFirstNovel(DatabaseService::instance().db(), WalletNotifier::instance(), std::move(novelKey));
    co_return co_await awarding;
}

QCoro::Task<bool> FtueController::awardFirstNovel(AppDatabase &db, WalletNotifier &wallet, QString novelKey)
{
    // The flag and the coins are one transaction: a second add (or a crash between the two) never pays twice
    // or marks the reward claimed without it.
    std::function<bool(SqlConnection &)> claim = [table = db.onboardingState()](SqlConnection &conn) {
        const OnboardingStateLocal row = readRow(conn, table);
        if (row.firstNovelRewardClaimed)
            return false;
        OnboardingStateCompanion change;
        change.firstNovelRewardClaimed = true;
        conn.execute(table.update(change, SqlFilter::equals(table.id(), sqlInt(1))));
        // The set comes from the row read above; the flag update in between leaves that column
        // alone, so it is still current.
        addShown(conn, table, readShownSet(row.coachMarksShown), knownMarks());
        return true;
    };
    // novelKey is passed without a move because the event below still needs it.
    auto credit = wallet.earn(QStringLiteral("first_add_novel"), kFirstNovelCoins, std::nullopt, novelKey, std::move(claim));
    const int credited = co_await credit;
    // True (the "coins earned" line) only once the credit is stored.
    if (credited <= 0)
        co_return false;
    AnalyticsService::instance().logEvent(QStringLiteral("ftue_first_novel_quest_completed"),
                                          {{QStringLiteral("novel_key"), novelKey}});
    co_return true;
}

void FtueController::bannerShown()
{
    AnalyticsService::instance().logEvent(QStringLiteral("ftue_quest_banner_impression"));
}

void FtueController::bannerTapped()
{
    AnalyticsService::instance().logEvent(QStringLiteral("ftue_quest_banner_tapped"));
    // The hook may be unset; the tap is then only logged.
    if (openAddNovelSheet)
        openAddNovelSheet();
}
