#pragma once

#include "features/reader/layout/paragraph_slice.h"

#include <QMap>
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
    Q_INVOKABLE void clear();
    // The selected text of all entries in reading order, paragraphs joined by line feeds.
    QString selectedText() const;

signals:
    void changed();

private:
    QMap<std::pair<int, int>, ReaderSelectionEntry> m_entries;
};
