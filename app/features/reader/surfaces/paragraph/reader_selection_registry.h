#pragma once

#include "features/reader/layout/paragraph_slice.h"

#include <QList>
#include <QObject>
#include <optional>
#include <QtQml/qqmlregistration.h>

struct ReaderSelectionEntry {
    int chapterIdx = 0;
    ParagraphSlice slice;
    int start = 0; // inside the slice text
    int end = 0;
    QString selectedText() const { return slice.text.mid(start, end - start); }
    bool operator==(const ReaderSelectionEntry &o) const = default;
};

// A surface's selection resolved into one value: the offsets of the first chapter's pieces in its displayed
// content, every piece's text in content order joined by a blank line, and whether it runs into a later chapter.
struct ReaderSelection {
    int chapterIdx = 0;
    int startOffset = 0;
    int endOffset = 0;
    QString text;
    QList<ReaderSelectionEntry> entries; // by chapter, then slice start
    bool spansChapters = false;
    const ReaderSelectionEntry &first() const { return entries.front(); }
    bool singleParagraph() const { return entries.size() == 1; }
};

// The live text selections of one reading surface, one entry per paragraph, keyed by (chapter, slice start).
class ReaderSelectionRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool empty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
public:
    using QObject::QObject;
    std::optional<ReaderSelectionEntry> entryFor(int chapterIdx, int startInContent) const;
    void update(const ReaderSelectionEntry &entry);
    void remove(int chapterIdx, int startInContent);
    bool isEmpty() const { return m_entries.isEmpty(); }
    // In insertion order.
    const QList<ReaderSelectionEntry> &entries() const { return m_entries; }
    Q_INVOKABLE void clear();
    // Built anew on every call: resolve again after each change rather than keeping one.
    std::optional<ReaderSelection> resolve() const;
    // The resolved selection's text (empty without one).
    QString selectedText() const;

signals:
    void changed();

private:
    // In insertion order; `resolve` sorts.
    QList<ReaderSelectionEntry> m_entries;
};
