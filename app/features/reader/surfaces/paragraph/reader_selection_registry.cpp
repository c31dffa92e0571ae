/*
 * Keeps a surface's per-paragraph selections and resolves them into one value on demand.
 * Paragraphs write through update and remove, readers react to changed() and call resolve, which
 * sorts and merges a copy, so the stored insertion order stays untouched.
 */
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"

#include <QStringList>
#include <algorithm>

namespace {

bool sameParagraph(const ReaderSelectionEntry &e, int chapterIdx, int startInContent)
{
    return e.chapterIdx == chapterIdx && e.slice.start == startInContent;
}

} // namespace

// Returns a copy, so it stays valid when the list changes later, but does not follow those
// changes.
std::optional<ReaderSelectionEntry> ReaderSelectionRegistry::entryFor(int chapterIdx, int startInContent) const
{
    for (const ReaderSelectionEntry &e : m_entries)
        if (sameParagraph(e, chapterIdx, startInContent))
            return e;
    return std::nullopt;
}

void ReaderSelectionRegistry::update(const ReaderSelectionEntry &entry)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const ReaderSelectionEntry &e) {
        return sameParagraph(e, entry.chapterIdx, entry.slice.start);
    });
    if (it == m_entries.end())
        m_entries.append(entry);
    else
        *it = entry;
    // Emitted even when the new entry equals the old one, unlike remove and clear, which stay
    // silent if nothing was dropped.
    emit changed();
}

void ReaderSelectionRegistry::remove(int chapterIdx, int startInContent)
{
    if (m_entries.removeIf([&](const ReaderSelectionEntry &e) { return sameParagraph(e, chapterIdx, startInContent); })
        > 0)
        emit changed();
}

void ReaderSelectionRegistry::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    emit changed();
}

std::optional<ReaderSelection> ReaderSelectionRegistry::resolve() const
{
    if (m_entries.isEmpty())
        return std::nullopt;
    ReaderSelection sel;
    sel.entries = m_entries;
    std::stable_sort(sel.entries.begin(), sel.entries.end(), [](const auto &a, const auto &b) {
        return std::pair(a.chapterIdx, a.slice.start) < std::pair(b.chapterIdx, b.slice.start);
    });
    const ReaderSelectionEntry &first = sel.entries.front();
    sel.chapterIdx = first.chapterIdx;
    sel.startOffset = first.slice.start + first.start;
    sel.endOffset = first.slice.start + first.end;
    QStringList parts;
    for (const ReaderSelectionEntry &e : sel.entries) {
        parts << e.selectedText();
        // Offsets count within one chapter's content, so pieces of later chapters add only their
        // text. In the first chapter, 5 to 9 in a slice at 0 and 0 to 6 in a slice at 40 resolve
        // to 5 to 46.
        if (e.chapterIdx != sel.chapterIdx) {
            sel.spansChapters = true;
            continue;
        }
        sel.startOffset = std::min(sel.startOffset, e.slice.start + e.start);
        sel.endOffset = std::max(sel.endOffset, e.slice.start + e.end);
    }
    sel.text = parts.join(QStringLiteral("\n\n"));
    return sel;
}

QString ReaderSelectionRegistry::selectedText() const
{
    const std::optional<ReaderSelection> sel = resolve();
    return sel ? sel->text : QString();
}
