#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct SectionText
{
    QString title;
    QStringList paragraphs;
    bool operator==(const SectionText &) const = default;
};

// CJK characters for line joining: two lines join without a space exactly when the characters on both
// sides of the join are CJK.
bool isCjkJoinChar(QChar c);

bool looksLikeChapterHeading(const QString &line);
// A size measure for spaced and unspaced scripts alike.
int wordUnits(const QString &text);
// Sections at chapter headings, or nullopt when the paragraphs are not clearly organised by headings.
std::optional<QList<SectionText>> splitOnHeadings(const QStringList &paragraphs);
// At headings, else in chunks of about 2,000 word units (a short last chunk joins the one before).
QList<SectionText> autoSplitParagraphs(const QStringList &paragraphs, const std::function<QString(int)> &titleFor);
// Paragraphs rebuilt from hard-wrapped lines; navigation markers are carried along and never count as text.
// `cancelled` is asked every few thousand lines (ImportCancelledError).
QStringList reflowLines(const QStringList &lines, const std::function<bool()> &cancelled = {});
// The book's texts with the licence header and footer removed, or nullopt when it has neither line.
std::optional<QStringList> stripGutenbergBoilerplate(const QStringList &pieces);
