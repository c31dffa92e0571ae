#pragma once

#include <QCoro/QCoroTask>

// The reading preference "open the book after an import": on unless the settings row says otherwise (also when
// the row cannot be read).
QCoro::Task<bool> readOpenBookAfterImport();
