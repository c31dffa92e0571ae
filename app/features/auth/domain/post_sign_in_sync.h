#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppScope;

// The work that merges a guest's data into an account after a sign-in by e-mail code or link, in named steps
// whose progress the user can watch.
enum class PostSignInStep { library, upload, wallet };
enum class PostSignInStepStatus { pending, running, done, failed };

QString toString(PostSignInStep step);
QString toString(PostSignInStepStatus status);

struct PostSignInSyncState {
    QString email;
    // One entry per step, in the order of the run.
    std::vector<std::pair<PostSignInStep, PostSignInStepStatus>> steps;
    bool finished = false;

    // 1 for ended steps, 0.5 for a running one, 0 for pending ones, averaged; 1 without steps.
    double progress() const;
    int endedCount() const;
    bool anyFailed() const;
    PostSignInSyncState copyWith(std::optional<std::vector<std::pair<PostSignInStep, PostSignInStepStatus>>> steps,
                                 std::optional<bool> finished = std::nullopt) const;
    bool operator==(const PostSignInSyncState &) const = default;
};

// Holds the state of the post-sign-in sync (none at start and after dismiss) and runs its steps one after the
// other, each for at most 45 s.
class PostSignInSync : public QObject
{
    Q_OBJECT
public:
    static PostSignInSync &instance();
    static std::unique_ptr<PostSignInSync> create(AppScope &);
    ~PostSignInSync() override = default;

    using Action = std::function<QCoro::Task<>()>;
    using Steps = std::vector<std::pair<PostSignInStep, Action>>;

    const std::optional<PostSignInSyncState> &state() const { return m_state; }
    // Never fails; a failing or slow step is marked failed and the next one runs.
    QCoro::Task<> run(QString email, Steps steps);
    // Clears a finished state; does nothing while a run is under way.
    void dismiss();

signals:
    void stateChanged();

private:
    PostSignInSync() = default;
    void publish(std::optional<PostSignInSyncState> state);

    std::optional<PostSignInSyncState> m_state;
};
