#pragma once

#include "features/auth/domain/account_state.h"

// A loaded account state: the guest, or a member.
inline AppAuthState loadedState(bool guest, const QString &userId = {}, const QString &email = {})
{
    AppAuthState state;
    state.loaded = true;
    state.isGuest = guest;
    state.userId = userId;
    state.email = email;
    return state;
}
