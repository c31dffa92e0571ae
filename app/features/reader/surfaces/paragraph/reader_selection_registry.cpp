#include "features/reader/surfaces/paragraph/reader_selection_registry.h"

#include <QStringList>

std::optional<ReaderSelectionEntry> ReaderSelectionRegistry::entryFor(int chapterIdx, int startInContent) const
{
    const auto it = m_entries.constFind({chapterIdx, startInContent});
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

void ReaderSelectionRegistry::update(const ReaderSelectionEntry &entry)
{
    m_entries.insert({entry.chapterIdx, entry.slice.start}, entry);
    emit changed();
}

void ReaderSelectionRegistry::remove(int chapterIdx, int startInContent)
{
    if (m_entries.remove({chapterIdx, startInContent}) > 0)
        emit changed();
}

void ReaderSelectionRegistry::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    emit changed();
}

QString ReaderSelectionRegistry::selectedText() const
{
    QStringList parts;
    for (const ReaderSelectionEntry &e : m_entries)
        parts << e.selectedText();
    return parts.join(QLatin1Char('\n'));
}
