#pragma once

// Installs the real account layer into the application scope: the session ladder behind the token
// interceptor, the account notifier behind the account screen, and the completion of sign-in links. Then
// starts the restore. Needs the shared client; the hosted backend may be unavailable.
void installAccounts();
