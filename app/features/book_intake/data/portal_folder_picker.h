#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The desktop's folder dialog through the desktop portal's file chooser (a directory, local paths only).
// None when the user cancels or no portal answers.
QCoro::Task<std::optional<QString>> pickFolderWithPortal(QString title);
