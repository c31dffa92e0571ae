#pragma once

#include <QCoro/QCoroTask>

// Connects the wallet to the areas that use it: downloads' coin costs, the ads' coins and ad-free purchases, the
// rank rewards, the reader's reading seconds, the coin reminder switch, the account flows' migration, bonuses
// and reset, the check-in's view of the application and the guest login nudge.
void installWallet();
// The daily check-in's launch slot (after the update prompts and what's new, before the celebrations).
QCoro::Task<> walletLaunchSlot();
// The application came back to the front: the ad-free window is re-checked and a check-in tried 1.5 s later.
void walletResumed();
// Plans the daily-coins reminder again; a failure is logged. Run once after the first frame and after claims.
QCoro::Task<> rescheduleCoinReminder();
