/*
 * Keeps the links of one current chapter and of other chapters sorted by start offset, answers
 * which of them overlap a text range, and passes opened links to optional callbacks. The lookup
 * relies on the sorting done when links are set.
 */
#include "features/reader/surfaces/paragraph/book_link_scope.h"

#include <algorithm>

namespace {

void sortForChapter(QList<BookLinkScope::Link> &links, int chapterIdx)
{
    std::stable_sort(links.begin(), links.end(),
                     [](const BookLinkScope::Link &a, const BookLinkScope::Link &b) { return a.start < b.start; });
    for (BookLinkScope::Link &link : links)
        link.chapterIdx = chapterIdx;
}

} // namespace

void BookLinkScope::setLinks(int chapterIdx, QList<Link> links, QHash<int, QList<Link>> others)
{
    // −1 marks no current chapter, so an entry in `others` under the chapter passed in survives
    // the loop below.
    if (links.isEmpty())
        chapterIdx = -1;
    sortForChapter(links, chapterIdx);
    for (auto it = others.begin(); it != others.end();) {
        if (it.key() < 0 || it.key() == chapterIdx || it->isEmpty()) {
            it = others.erase(it);
            continue;
        }
        sortForChapter(*it, it.key());
        ++it;
    }
    // Compared after sorting and pruning, so the same links given in another order of distinct
    // starts emit nothing.
    if (chapterIdx == m_chapterIdx && links == m_links && others == m_others)
        return;
    m_chapterIdx = chapterIdx;
    m_links = std::move(links);
    m_others = std::move(others);
    emit linksChanged();
}

QList<BookLinkScope::Link> BookLinkScope::linksIn(int chapterIdx, int start, int end) const
{
    QList<Link> out;
    if (chapterIdx < 0)
        return out;
    const auto other = m_others.constFind(chapterIdx);
    if (chapterIdx != m_chapterIdx && other == m_others.cend())
        return out;
    for (const Link &link : chapterIdx == m_chapterIdx ? m_links : *other) {
        // Sorted by start: no later link can overlap either.
        if (link.start >= end)
            break;
        // Ends are exclusive: a link 5–9 is left out for a range starting at 9. Empty links never
        // match.
        if (link.end > start && link.end > link.start)
            out.append(link);
    }
    return out;
}

void BookLinkScope::open(const Link &link) const
{
    if (onOpen)
        onOpen(link.chapterIdx, link.id);
}

void BookLinkScope::openWebLink(const QString &url, bool needsConfirmation) const
{
    if (onOpenWebLink)
        onOpenWebLink(url, needsConfirmation);
}
