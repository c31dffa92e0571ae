// The reader screen's position: the progress the surfaces report and the titles of other chapters (the moves
// are the screen's `navigation`).
#include "features/reader/screen/reader_screen_controller.h"

#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"

#include <QPointer>
#include <cmath>

using namespace ReaderScreenRules;

QCoro::Task<QString> ReaderScreenController::chapterTitleFor(int chapterIdx)
{
    if (!m_session)
        co_return QString();
    std::shared_ptr<ReaderScreenSession> session = m_session;
    co_return co_await session->chapterTitleFor(chapterIdx);
}

// ---- position ----

void ReaderScreenController::setChapterProgressValue(double value)
{
    if (value == m_chapterProgress)
        return;
    m_chapterProgress = value;
    emit progressChanged();
}
