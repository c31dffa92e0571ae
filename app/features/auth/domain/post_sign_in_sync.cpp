/*
 * Runs the steps that follow a sign-in one at a time and publishes a fresh state snapshot at every
 * change of status. A run works on its own local state and copies it to the member through
 * publish(), which signals listeners. Failures are logged and marked, then the next step starts.
 * Only the last snapshot is finished, and dismiss() waits for it.
 */
#include "features/auth/domain/post_sign_in_sync.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/time_limit.h"

#include <chrono>

QString toString(PostSignInStep step)
{
    switch (step) {
    case PostSignInStep::library: return QStringLiteral("PostSignInStep.library");
    case PostSignInStep::upload: return QStringLiteral("PostSignInStep.upload");
    case PostSignInStep::wallet: return QStringLiteral("PostSignInStep.wallet");
    }
    return {};
}

QString toString(PostSignInStepStatus status)
{
    switch (status) {
    case PostSignInStepStatus::pending: return QStringLiteral("PostSignInStepStatus.pending");
    case PostSignInStepStatus::running: return QStringLiteral("PostSignInStepStatus.running");
    case PostSignInStepStatus::done: return QStringLiteral("PostSignInStepStatus.done");
    case PostSignInStepStatus::failed: return QStringLiteral("PostSignInStepStatus.failed");
    }
    return {};
}

namespace {
bool ended(PostSignInStepStatus status)
{
    return status == PostSignInStepStatus::done || status == PostSignInStepStatus::failed;
}
} // namespace

// A failed step counts as fully as a done one, so the bar reaches 1 even after failures. With one
// step failed, one running and one pending: (1 + 0.5 + 0) / 3 = 0.5.
double PostSignInSyncState::progress() const
{
    // Without this, an empty list would divide zero by zero and give NaN.
    if (steps.empty())
        return 1.0;
    double sum = 0;
    for (const auto &[step, status] : steps)
        sum += ended(status) ? 1.0 : status == PostSignInStepStatus::running ? 0.5 : 0.0;
    return sum / double(steps.size());
}

int PostSignInSyncState::endedCount() const
{
    int count = 0;
    for (const auto &[step, status] : steps)
        count += ended(status) ? 1 : 0;
    return count;
}

bool PostSignInSyncState::anyFailed() const
{
    for (const auto &[step, status] : steps)
        if (status == PostSignInStepStatus::failed)
            return true;
    return false;
}

// An argument left as nullopt keeps the current value, so steps and finished can change
// independently; the e-mail is carried over unchanged.
PostSignInSyncState PostSignInSyncState::copyWith(
    std::optional<std::vector<std::pair<PostSignInStep, PostSignInStepStatus>>> newSteps,
    std::optional<bool> newFinished) const
{
    PostSignInSyncState copy = *this;
    if (newSteps)
        copy.steps = std::move(*newSteps);
    if (newFinished)
        copy.finished = *newFinished;
    return copy;
}

PostSignInSync &PostSignInSync::instance()
{
    return AppScope::instance().get<PostSignInSync>();
}

std::unique_ptr<PostSignInSync> PostSignInSync::create(AppScope &)
{
    return std::unique_ptr<PostSignInSync>(new PostSignInSync());
}

void PostSignInSync::publish(std::optional<PostSignInSyncState> state)
{
    m_state = std::move(state);
    emit stateChanged();
}

void PostSignInSync::dismiss()
{
    if (m_state && m_state->finished)
        publish(std::nullopt);
}

QCoro::Task<> PostSignInSync::run(QString email, Steps steps)
{
    // This object may be destroyed while a step is awaited, so the guard is tested before later
    // publishes. The loop itself needs only locals and goes on without the object.
    const OwnerGuard self(this);
    PostSignInSyncState current;
    current.email = email;
    for (const auto &[step, action] : steps)
        current.steps.emplace_back(step, PostSignInStepStatus::pending);
    publish(current);

    const auto mark = [&](size_t index, PostSignInStepStatus status) {
        auto copy = current.steps;
        copy[index].second = status;
        current = current.copyWith(std::move(copy));
        if (self)
            self->publish(current);
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        mark(i, PostSignInStepStatus::running);
        QString failure;
        try {
            // The steps vector is a by-value parameter held in the coroutine frame, so the
            // callable and its captures outlive the task it returns.
            auto action = steps[i].second();
            auto limited = TimeLimit::within(std::move(action), std::chrono::seconds(45));
            // A false result means the time ran out. Both failure paths write non-empty text,
            // which lets an empty string stand for success below.
            if (!co_await limited)
                failure = QStringLiteral("timed out after 45 s\n") + thrownStackTrace(nullptr);
        } catch (...) {
            // The error, then a line break and where it was thrown.
            failure = describeException(std::current_exception()) + QLatin1Char('\n') +
                      thrownStackTrace(std::current_exception());
        }
        if (failure.isEmpty()) {
            mark(i, PostSignInStepStatus::done);
            continue;
        }
        // Keeps what follows the dot: "PostSignInStep.upload" is logged as "upload".
        const QString name = toString(steps[i].first).section(QLatin1Char('.'), 1);
        logRaw(QStringLiteral("[PostSignInSync] ") + name + QStringLiteral(" failed: ") + failure);
        mark(i, PostSignInStepStatus::failed);
    }
    // Set even when steps failed; with no steps, this follows the first snapshot directly.
    current = current.copyWith(std::nullopt, true);
    if (self)
        self->publish(current);
}
