#pragma once

#include <QList>
#include <optional>

// Displayed ↔ source paragraph numbering. A bilingual view shows a source line and its translation as two
// displayed paragraphs of one source paragraph; without a list (a plain chapter) every index maps to itself.
class ParagraphIndexMap
{
public:
    ParagraphIndexMap() = default;
    explicit ParagraphIndexMap(QList<int> readerToSource) : m_readerToSource(std::move(readerToSource)) {}

    bool isBilingual() const { return m_readerToSource.has_value(); }
    // Source index of a displayed index: the entry, the first for ≤ 0 and the last past the end.
    int toMono(int readerIndex) const;
    // Displayed indexes of a source paragraph ([index] without a list, empty when out of range).
    QList<int> toReader(int sourceIndex) const;

    bool operator==(const ParagraphIndexMap &o) const = default;

private:
    std::optional<QList<int>> m_readerToSource;
};
