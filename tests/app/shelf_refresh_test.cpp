// The pull on the novels shelf: after the sweep for new chapters the account's own library refresh runs (the
// account layer decides what a guest or a signed-in account sends).
#include "app/startup/shelf_refresh.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/auth_actions.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {
class CountingActions : public AuthActions
{
public:
    explicit CountingActions(int &refreshes) : m_refreshes(refreshes) {}
    QCoro::Task<> refreshLibrary() override
    {
        ++m_refreshes;
        co_return;
    }

private:
    int &m_refreshes;
};
} // namespace

TEST(ShelfRefresh, RunsTheAccountsLibraryRefreshAfterTheSweep)
{
    TempDataDir data;
    ScopedAppScope scoped;
    int refreshes = 0;
    scoped.scope().set<AuthActions>(std::make_unique<CountingActions>(refreshes));
    runTask(refreshShelfLibrary());
    EXPECT_EQ(refreshes, 1);
}
