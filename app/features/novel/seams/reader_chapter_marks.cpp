/*
 * Gets the mark keeper from the app scope; `create` builds the base class, whose methods do
 * nothing.
 */
#include "features/novel/seams/reader_chapter_marks.h"

#include "core/state/app_scope.h"

ReaderChapterMarks &ReaderChapterMarks::instance()
{
    return AppScope::instance().get<ReaderChapterMarks>();
}

std::unique_ptr<ReaderChapterMarks> ReaderChapterMarks::create(AppScope &)
{
    return std::make_unique<ReaderChapterMarks>();
}
