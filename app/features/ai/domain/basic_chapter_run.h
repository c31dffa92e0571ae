#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// True for a paragraph worth sending to a free engine: not a picture, and holding a letter or a digit.
bool basicTranslatable(const QString &text);

// One chapter being translated paragraph by paragraph by a free engine: which paragraphs still need a
// translation, the next batch around the reader's (or the narrator's) place, and the text to show meanwhile.
class BasicChapterRun
{
public:
    BasicChapterRun(QString source, QString lang);

    const QString &source() const { return m_source; }
    const QString &lang() const { return m_lang; }
    const QStringList &paragraphs() const { return m_paragraphs; }
    const QList<std::optional<QString>> &out() const { return m_out; }

    int readerAnchor = 0;
    std::optional<int> narrationAnchor;
    std::optional<QString> detectedSource;
    bool failed = false;
    bool interactive = false;
    bool counted = false;
    bool shown = false;

    // With `nearAnchors`: windows at the narrator's place, then the reader's; without: every untranslated
    // paragraph from the reader's place on, then those before it. A small first batch until anything shows.
    QList<int> nextBatch(bool nearAnchors) const;
    // Stores a batch's translations (line breaks folded into blanks; an empty one keeps the source).
    void fill(const QList<int> &indexes, const QStringList &texts);
    // Every paragraph's translation, or its source while it has none, joined by blank lines.
    QString view() const;
    bool complete() const;
    bool anyTranslated() const;
    bool isEmpty() const;
    // Whether the slots from `from` to `from + count` (clamped, end excluded) are all filled.
    bool translatedAhead(int from, int count) const;

private:
    QList<int> window(int start) const;

    QString m_source;
    QString m_lang;
    QStringList m_paragraphs;
    QList<std::optional<QString>> m_out;
};
