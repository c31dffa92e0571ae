/*
 * Reads the onboarding row through OnboardingStatus and writes it through updateRow, keeping no
 * copy of its own. A write therefore shows in the properties only once the status has published
 * the new row. completeOrSkip also seeds the welcome novel; that work is registered with
 * CloseWork, and the caller waits for its result on a shared Flight.
 */
#include "features/onboarding/presentation/onboarding_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/state/close_work.h"
#include "core/state/flight_group.h"
#include "core/state/qml_singleton.h"
#include "features/onboarding/domain/welcome_novel.h"

namespace {

// Writes the fields set in `change` to the row with id 1; callers leave out the fields that must
// keep their value. The statement is copied into the job, which so does not depend on this frame.
QCoro::Task<> updateRow(OnboardingStateCompanion change)
{
    AppDatabase &db = DatabaseService::instance().db();
    const OnboardingStateTable &table = db.onboardingState();
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.id(), sqlInt(1)));
    auto write = db.run([statement](SqlConnection &conn) { return conn.execute(statement); });
    co_await write;
}

} // namespace

OnboardingNotifier &OnboardingNotifier::instance()
{
    return AppScope::instance().get<OnboardingNotifier>();
}

std::unique_ptr<OnboardingNotifier> OnboardingNotifier::create(AppScope &)
{
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<OnboardingNotifier>(new OnboardingNotifier());
}

OnboardingNotifier *OnboardingNotifier::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

OnboardingNotifier::OnboardingNotifier()
{
    // One signal serves all three properties, since each is derived from the status.
    connect(&OnboardingStatus::instance(), &OnboardingStatus::changed, this, &OnboardingNotifier::changed);
}

OnboardingNotifier::~OnboardingNotifier() = default;

bool OnboardingNotifier::loading() const
{
    return OnboardingStatus::instance().isLoading();
}

std::optional<OnboardingStateLocal> OnboardingNotifier::row() const
{
    const OnboardingStatus &status = OnboardingStatus::instance();
    return status.isLoading() ? std::nullopt : status.row();
}

QCoro::Task<> OnboardingNotifier::completeOrSkip(bool skipped)
{
    // While the row is still loading, row() is empty and the write goes ahead.
    if (const std::optional<OnboardingStateLocal> current = row(); current && current->completed)
        co_return;
    const QDateTime now = AppScope::instance().clock().nowUtc().toLocalTime();
    OnboardingStateCompanion change;
    change.completed = true;
    // One stamp is set and the other cleared: skipped = true gives completedAt null and skippedAt
    // now, skipped = false the reverse. completed is true in both cases.
    change.completedAt = skipped ? Value<QDateTime>(std::nullopt) : Value<QDateTime>(now);
    change.skippedAt = skipped ? Value<QDateTime>(now) : Value<QDateTime>(std::nullopt);
    // The row and the guide are work the close finishes: a quit just after Skip used to close the database
    // under the seeding, and with the row already saying done nothing seeded the guide again.
    const auto flight = std::make_shared<Flight>();
    CloseWork::hold(QStringLiteral("onboarding completion"), [](OnboardingStateCompanion change, std::shared_ptr<Flight> flight) -> QCoro::Task<> {
        try {
            // The row comes first: if its write throws, the guide is not seeded. The error is kept
            // in the flight and rethrown to the caller below.
            auto write = updateRow(change);
            co_await write;
            auto seed = WelcomeNovelSeeder::instance().seedIfNeeded();
            co_await seed;
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        emit flight->finished();
    }(change, flight));
    // The job may finish before hold() returns. Its signal has then already been sent and waiting
    // for it would never end, which is why the job sets done before emitting.
    if (!flight->done) {
        auto finished = nextSignal(flight.get(), &Flight::finished);
        co_await finished;
    }
    if (flight->error)
        std::rethrow_exception(flight->error);
}

QCoro::Task<> OnboardingNotifier::markNotifRequested()
{
    OnboardingStateCompanion change;
    change.didRequestNotifPerm = true;
    auto write = updateRow(change);
    co_await write;
}

QCoro::Task<> OnboardingNotifier::reset()
{
    OnboardingStateCompanion change;
    change.completed = false;
    change.completedAt = std::nullopt;
    change.skippedAt = std::nullopt;
    change.didRequestNotifPerm = false;
    // The empty JSON list, which FtueController::readShownSet reads as no mark shown.
    change.coachMarksShown = QStringLiteral("[]");
    auto write = updateRow(change);
    co_await write;
}
