/*
 * Hands out the account state holder and the setting sync through AppScope, and announces account
 * changes to listeners. The sync coroutines here complete at once without using the setting, so
 * callers can await them even when there is no account.
 */
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/setting_sync.h"

#include "core/state/app_scope.h"

AccountStateSource &AccountStateSource::instance()
{
    return AppScope::instance().get<AccountStateSource>();
}

std::unique_ptr<AccountStateSource> AccountStateSource::create(AppScope &)
{
    return std::make_unique<AccountStateSource>();
}

void AccountStateSource::setState(const AppAuthState &state)
{
    if (state == m_state)
        return;
    // Copied before the overwrite because the signal carries both states; a listener calling
    // current() already gets the new one.
    const AppAuthState previous = m_state;
    m_state = state;
    emit changed(previous, m_state);
}

SettingSyncService &SettingSyncService::instance()
{
    return AppScope::instance().get<SettingSyncService>();
}

std::unique_ptr<SettingSyncService> SettingSyncService::create(AppScope &)
{
    return std::make_unique<SettingSyncService>();
}

QCoro::Task<> SettingSyncService::pull(const SyncedSetting &)
{
    co_return;
}

QCoro::Task<> SettingSyncService::push(const SyncedSetting &)
{
    co_return;
}

QCoro::Task<> SettingSyncService::sync(const SyncedSetting &)
{
    co_return;
}
