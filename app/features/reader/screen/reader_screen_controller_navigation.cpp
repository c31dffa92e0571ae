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

void ReaderScreenController::setProgress(double fraction)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    setChapterProgressValue(fraction);
    m_session->saveProgress(s->chapterIdx, fraction);
}

void ReaderScreenController::setVisibleParagraph(int index)
{
    if (index == m_visibleParagraph)
        return;
    m_visibleParagraph = index;
    emit progressChanged();
    if (const ReaderChapterState *shown = currentState()) {
        // A bilingual view shows two paragraphs for each source paragraph.
        const ParagraphIndexMap map = m_displayed ? m_displayed->paragraphMap : ParagraphIndexMap();
        emit ReaderScreenHooks::instance().readingPlaceChanged(familyKey(), shown->chapterIdx, map.toMono(index));
    }
}
