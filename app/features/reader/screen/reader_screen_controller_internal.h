#pragma once

#include "features/reader/screen/reader_screen_seams.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Helpers the reader screen controller's source files share; nothing outside the controller includes this.
namespace ReaderScreenControllerInternal {

// The stored text of a chapter of an open session, none when it is not stored or the screen is gone.
QCoro::Task<std::optional<QString>> peekStoredChapterText(std::weak_ptr<ReaderScreenSession> weak, int chapter);

} // namespace ReaderScreenControllerInternal
