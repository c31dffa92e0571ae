/*
 * Converts between displayed and source numbering: one direction is a clamped list lookup, the
 * other a full scan, so with the list 0, 0, 1, 1 source paragraph 1 gives displayed indexes 2 and
 * 3.
 */
#include "features/reader/layout/paragraph_index_map.h"

int ParagraphIndexMap::toMono(int readerIndex) const
{
    if (!m_readerToSource)
        return readerIndex;
    const QList<int> &list = *m_readerToSource;
    if (list.isEmpty())
        return readerIndex;
    if (readerIndex <= 0)
        return list.first();
    if (readerIndex >= list.size())
        return list.last();
    return list.at(readerIndex);
}

QList<int> ParagraphIndexMap::toReader(int sourceIndex) const
{
    if (!m_readerToSource)
        return {sourceIndex};
    QList<int> out;
    for (int i = 0; i < m_readerToSource->size(); ++i)
        if (m_readerToSource->at(i) == sourceIndex)
            out.append(i);
    return out;
}
