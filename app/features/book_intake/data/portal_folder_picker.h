#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The desktop's folder dialog through the desktop portal's file chooser (a directory, local paths only).
// None when the user cancels or no portal answers.
QCoro::Task<std::optional<QString>> pickFolderWithPortal(QString title);

// The desktop's file dialog through the portal: several files with the given extensions (no dots); local
// paths, none picked when the user cancels or no portal answers.
QCoro::Task<QStringList> pickFilesWithPortal(QString title, QStringList extensions);
