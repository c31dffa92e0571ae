#pragma once

#include "features/marks/domain/marks_model.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// One chapter of the notebook and of an exported document: its note (when not blank) and its highlights in
// reading order (start offset, then creation).
struct NotebookChapter
{
    int idx = 0;
    QString title; // one line; empty when none
    std::optional<ChapterNoteItem> note;
    QList<MarkHighlightItem> highlights;
};

enum class NotesBlockKind { title, subtitle, chapter, label, body, quote, quoteMissing, quoteNote };

struct NotesBlock
{
    NotesBlockKind kind;
    QString text;
    bool operator==(const NotesBlock &) const = default;
    static QString kindName(NotesBlockKind kind);
    // {"k": kind name, "t": text}
    QString toJson() const;
    QString toString() const { return kindName(kind) + QStringLiteral(": ") + text; }
};

enum class NotesExportFormat { markdown, pdf };
QString notesExportExtension(NotesExportFormat format);

struct NotesExportLabels
{
    QString subtitle;
    std::function<QString(int)> chapter;
    QString chapterNote;
    QString textUnavailable;
};

// Every run of white space becomes one space; the result is trimmed.
QString oneLine(const QString &text);

QList<NotebookChapter> notebookChapters(const QList<MarkHighlightItem> &highlights, const QList<ChapterNoteItem> &notes);
// The quote of a highlight: its snippet, else the passage found for it, else empty.
QString highlightQuote(const MarkHighlightItem &item, const QHash<qint64, QString> &passages);
// The passage of [start, end) in `text`, start clamped to the text, end between start and the text's end.
QString passageOf(const QString &text, int start, int end);

QString buildNotesMarkdown(const QHash<qint64, QString> &passages, const QList<MarkHighlightItem> &highlights,
                           const NotesExportLabels &labels, const QList<ChapterNoteItem> &notes, const QString &title);
QList<NotesBlock> buildNotesBlocks(const QHash<qint64, QString> &passages, const QList<MarkHighlightItem> &highlights,
                                   const NotesExportLabels &labels, const QList<ChapterNoteItem> &notes,
                                   const QString &title);
// "<title> ch<n> notes.<ext>": characters no file system takes become spaces, the title keeps 60 code points.
QString notesExportFileName(const QString &title, std::optional<int> chapterIdx, const QString &extension);
// Paper in points for a country: US Letter in the Americas that use it, else A4.
QSizeF notesPaperSize(const std::optional<QString> &countryCode);
