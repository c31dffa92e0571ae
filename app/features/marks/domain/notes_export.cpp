/*
 * Builds the export of one title's highlights and chapter notes, either as Markdown text or as
 * typed blocks for a page renderer. Both builders walk the same chapter list from
 * notebookChapters() and share the heading and quote helpers, so the two formats agree in content
 * and order. A change to what one of them emits usually belongs in the other too. The rest chooses
 * the file's name, extension and paper size.
 */
#include "features/marks/domain/notes_export.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

// Blocks are serialised under these names, so renaming one changes the output of toJson() and
// toString(). A value outside the enumerators gives an empty string.
QString NotesBlock::kindName(NotesBlockKind kind)
{
    switch (kind) {
    case NotesBlockKind::title: return QStringLiteral("title");
    case NotesBlockKind::subtitle: return QStringLiteral("subtitle");
    case NotesBlockKind::chapter: return QStringLiteral("chapter");
    case NotesBlockKind::label: return QStringLiteral("label");
    case NotesBlockKind::body: return QStringLiteral("body");
    case NotesBlockKind::quote: return QStringLiteral("quote");
    case NotesBlockKind::quoteMissing: return QStringLiteral("quoteMissing");
    case NotesBlockKind::quoteNote: return QStringLiteral("quoteNote");
    }
    return {};
}

QString NotesBlock::toJson() const
{
    const QJsonObject o{{QStringLiteral("k"), kindName(kind)}, {QStringLiteral("t"), text}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString notesExportExtension(NotesExportFormat format)
{
    return format == NotesExportFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("md");
}

QString oneLine(const QString &text)
{
    return text.simplified();
}

// Merges two lists that need not be sorted into one entry per chapter that has a highlight or a
// note with text.
QList<NotebookChapter> notebookChapters(const QList<MarkHighlightItem> &highlights, const QList<ChapterNoteItem> &notes)
{
    QMap<int, QList<MarkHighlightItem>> byChapter;
    for (const MarkHighlightItem &h : highlights)
        byChapter[h.chapterIdx] << h;
    // A blank note is skipped, so it cannot bring up a chapter by itself. When a chapter has
    // several notes, the last one in the list wins, as insert() replaces.
    QMap<int, ChapterNoteItem> noteOf;
    for (const ChapterNoteItem &n : notes)
        if (!n.body.trimmed().isEmpty())
            noteOf.insert(n.chapterIdx, n);
    // The union of both key sets: highlights in chapters 3 and 7 with notes in 1 and 3 give 3, 7,
    // then 1, sorted to 1, 3, 7.
    QList<int> indexes = byChapter.keys();
    for (int idx : noteOf.keys())
        if (!byChapter.contains(idx))
            indexes << idx;
    std::sort(indexes.begin(), indexes.end());
    QList<NotebookChapter> out;
    for (int idx : indexes) {
        NotebookChapter c;
        c.idx = idx;
        c.highlights = byChapter.value(idx);
        std::stable_sort(c.highlights.begin(), c.highlights.end(), [](const auto &a, const auto &b) {
            return a.startOffset != b.startOffset ? a.startOffset < b.startOffset : a.createdAt < b.createdAt;
        });
        if (noteOf.contains(idx))
            c.note = noteOf.value(idx);
        // The note's chapter title goes first, then that of the earliest highlight that has one.
        // Without either the title stays empty and the heading is the label alone.
        QString title;
        if (c.note && c.note->chapterTitle) {
            title = *c.note->chapterTitle;
        } else {
            for (const MarkHighlightItem &h : c.highlights)
                if (h.chapterTitle) {
                    title = *h.chapterTitle;
                    break;
                }
        }
        c.title = oneLine(title);
        out << c;
    }
    return out;
}

QString passageOf(const QString &text, int start, int end)
{
    const int length = int(text.size());
    // The start is clamped first, so the lower bound of the second clamp never exceeds its upper
    // one. In a text of 10, the range 8 to 20 gives the last two characters; a start of 12, or an
    // end before the start, gives an empty string.
    const int s = std::clamp(start, 0, length);
    const int e = std::clamp(end, s, length);
    return text.mid(s, e - s);
}

QString highlightQuote(const MarkHighlightItem &item, const QHash<qint64, QString> &passages)
{
    return item.snippet.isEmpty() ? passages.value(item.id) : item.snippet;
}

namespace {

QString chapterHeading(const NotebookChapter &c, const NotesExportLabels &labels)
{
    // Indexes count from 0 and readers see them from 1. `labels.chapter` may be unset, and calling
    // an empty std::function would throw, so the bare number stands in: index 4 titled "Storm"
    // becomes "5 · Storm".
    const QString label = labels.chapter ? labels.chapter(c.idx + 1) : QString::number(c.idx + 1);
    return c.title.isEmpty() ? label : label + QStringLiteral(" \u00B7 ") + c.title;
}

} // namespace

QString buildNotesMarkdown(const QHash<qint64, QString> &passages, const QList<MarkHighlightItem> &highlights,
                           const NotesExportLabels &labels, const QList<ChapterNoteItem> &notes, const QString &title)
{
    // Lines are collected and joined at the end. An empty entry makes the blank line that Markdown
    // needs between one paragraph, heading or quote and the next.
    QStringList lines{QStringLiteral("# ") + oneLine(title), QString(),
                      QLatin1Char('_') + labels.subtitle + QLatin1Char('_')};
    for (const NotebookChapter &c : notebookChapters(highlights, notes)) {
        lines << QString() << QStringLiteral("## ") + chapterHeading(c, labels);
        if (c.note)
            lines << QString() << QStringLiteral("**") + labels.chapterNote + QStringLiteral("**") << QString()
                  << c.note->body.trimmed();
        for (const MarkHighlightItem &h : c.highlights) {
            // The quote is folded to one line because a single "> " prefixes it; a blank line
            // within the passage would end the quotation early.
            const QString quote = oneLine(highlightQuote(h, passages));
            lines << QString()
                  << (quote.isEmpty() ? QStringLiteral("> _") + labels.textUnavailable + QLatin1Char('_')
                                      : QStringLiteral("> ") + quote);
            // The blank line before the note keeps it out of the quotation, since Markdown
            // continues a quote with text that follows directly.
            if (!h.note.isEmpty())
                lines << QString() << h.note.trimmed();
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QList<NotesBlock> buildNotesBlocks(const QHash<qint64, QString> &passages, const QList<MarkHighlightItem> &highlights,
                                   const NotesExportLabels &labels, const QList<ChapterNoteItem> &notes,
                                   const QString &title)
{
    // The same walk as in buildNotesMarkdown(), with the kind of block in place of Markdown signs.
    // A missing passage gets its own kind so that it can be set apart from a real quote.
    QList<NotesBlock> out{{NotesBlockKind::title, oneLine(title)}, {NotesBlockKind::subtitle, labels.subtitle}};
    for (const NotebookChapter &c : notebookChapters(highlights, notes)) {
        out << NotesBlock{NotesBlockKind::chapter, chapterHeading(c, labels)};
        if (c.note)
            out << NotesBlock{NotesBlockKind::label, labels.chapterNote}
                << NotesBlock{NotesBlockKind::body, c.note->body.trimmed()};
        for (const MarkHighlightItem &h : c.highlights) {
            const QString quote = oneLine(highlightQuote(h, passages));
            out << (quote.isEmpty() ? NotesBlock{NotesBlockKind::quoteMissing, labels.textUnavailable}
                                    : NotesBlock{NotesBlockKind::quote, quote});
            if (!h.note.isEmpty())
                out << NotesBlock{NotesBlockKind::quoteNote, h.note.trimmed()};
        }
    }
    return out;
}

QString notesExportFileName(const QString &title, std::optional<int> chapterIdx, const QString &extension)
{
    // "A/B: C" with chapter index 2 and "pdf" gives "A B C ch3 notes.pdf". A title with nothing
    // left after cleaning gives "ch3 notes.pdf", or "notes.pdf" without a chapter.
    QString cleaned = title;
    for (QChar &ch : cleaned) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || QStringView(u"\\/:*?\"<>|").contains(ch))
            ch = QLatin1Char(' ');
    }
    cleaned = cleaned.simplified();
    // At most 60 code points: a character outside the Basic Multilingual Plane counts once and is never split.
    qsizetype cut = 0;
    // After 59 letters and an emoji `cut` is 61, with both halves of the pair kept. A high
    // surrogate at the very end counts as one unit, so `cut` never passes the end.
    for (int points = 0; cut < cleaned.size() && points < 60; ++points)
        cut += cleaned.at(cut).isHighSurrogate() && cut + 1 < cleaned.size() ? 2 : 1;
    // The cut can fall right after a space, which would otherwise double the one added before the
    // tail.
    cleaned = cleaned.left(cut).trimmed();
    const QString chapter = chapterIdx ? QStringLiteral("ch%1 ").arg(*chapterIdx + 1) : QString();
    const QString tail = chapter + QStringLiteral("notes.") + extension;
    return cleaned.isEmpty() ? tail : cleaned + QLatin1Char(' ') + tail;
}

QSizeF notesPaperSize(const std::optional<QString> &countryCode)
{
    // Codes are compared as they are, in upper case. 612 × 792 points is 8.5 × 11 inches.
    static const QStringList letter{"US", "CA", "MX", "PH", "CL", "CO", "VE"};
    if (countryCode && letter.contains(*countryCode))
        return {612, 792};
    return {595, 842};
}
