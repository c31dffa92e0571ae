#pragma once

#include <QCoro/QCoroTask>

// The pull on the novels shelf: a forced sweep for new chapters, then the account's library refresh (for a
// signed-in account its full pull and the push of what is pending, nothing for a guest). The shelf reloads
// after both; a failing sweep ends the refresh with its error.
QCoro::Task<> refreshShelfLibrary();
