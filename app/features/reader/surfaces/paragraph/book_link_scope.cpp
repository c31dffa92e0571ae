#include "features/reader/surfaces/paragraph/book_link_scope.h"

#include <algorithm>

void BookLinkScope::setLinks(int chapterIdx, QList<Link> links)
{
    std::stable_sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.start < b.start; });
    if (links.isEmpty())
        chapterIdx = -1;
    if (chapterIdx == m_chapterIdx && links == m_links)
        return;
    m_chapterIdx = chapterIdx;
    m_links = std::move(links);
    emit linksChanged();
}

QList<BookLinkScope::Link> BookLinkScope::linksIn(int chapterIdx, int start, int end) const
{
    QList<Link> out;
    if (chapterIdx != m_chapterIdx || chapterIdx < 0)
        return out;
    for (const Link &link : m_links) {
        if (link.start >= end)
            break;
        if (link.end > start && link.end > link.start)
            out.append(link);
    }
    return out;
}

void BookLinkScope::open(const Link &link) const
{
    if (onOpen)
        onOpen(link.id);
}

void BookLinkScope::openWebLink(const QString &url, bool needsConfirmation) const
{
    if (onOpenWebLink)
        onOpenWebLink(url, needsConfirmation);
}
