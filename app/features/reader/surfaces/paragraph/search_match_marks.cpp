#include "features/reader/surfaces/paragraph/search_match_marks.h"

SearchMatchMarks &SearchMatchMarks::instance()
{
    // Never destroyed: paragraphs may outlive any scope, and disconnect from it as they go.
    static auto *marks = new SearchMatchMarks;
    return *marks;
}

void SearchMatchMarks::setMark(std::optional<SearchMatchMark> mark)
{
    if (mark == m_mark)
        return;
    const std::optional<SearchMatchMark> previous = m_mark;
    m_mark = mark;
    emit changed(previous, m_mark);
}
