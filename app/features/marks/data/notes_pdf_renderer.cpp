/*
 * Turns a list of notes blocks into a paginated PDF, with no knowledge of how the blocks were
 * built. Each block's kind is looked up for its font, colour and spacing, then written as one
 * paragraph of a QTextDocument that is laid out on the PDF writer itself. The order matters: page
 * layout before the resolution and page size are used, the whole document before it is printed,
 * and the printing before the file is committed. A file that cannot be opened or committed ends in
 * an exception.
 */
#include "features/marks/data/notes_pdf_renderer.h"

#include "core/theme/app_theme.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <stdexcept>

namespace {

// How one kind of block is set. The font size, indent, top and bottom are all in points; the
// renderer converts the last three to the units the layout expects.
struct BlockLook
{
    QString family;
    qreal points;
    int weight;
    bool italic;
    QColor color;
    qreal indent;
    qreal top;
    qreal bottom;
};

// Quotes, missing quotes and their notes share the indent of 16, so a note lines up under its
// passage. The return after the switch serves values outside the enumerators; a new kind without a
// case would get that plain look with no spacing.
BlockLook lookOf(NotesBlockKind kind)
{
    const QString &serif = AppFonts::serif;
    const QString &sans = AppFonts::sans;
    switch (kind) {
    case NotesBlockKind::title:
        return {serif, 22, QFont::DemiBold, false, QColor(0x1A, 0x17, 0x14), 0, 0, 4};
    case NotesBlockKind::subtitle:
        return {sans, 9.5, QFont::Normal, true, QColor(0x6B, 0x66, 0x60), 0, 0, 14};
    case NotesBlockKind::chapter:
        return {serif, 15, QFont::DemiBold, false, QColor(0x1A, 0x17, 0x14), 0, 16, 4};
    case NotesBlockKind::label:
        return {sans, 9, QFont::Bold, false, QColor(0x8A, 0x6A, 0x3E), 0, 8, 2};
    case NotesBlockKind::body:
        return {serif, 11, QFont::Normal, false, QColor(0x26, 0x22, 0x1E), 0, 0, 6};
    case NotesBlockKind::quote:
        return {serif, 11.5, QFont::Normal, false, QColor(0x26, 0x22, 0x1E), 16, 8, 2};
    case NotesBlockKind::quoteMissing:
        return {serif, 11, QFont::Normal, true, QColor(0x8A, 0x84, 0x7C), 16, 8, 2};
    case NotesBlockKind::quoteNote:
        return {sans, 10, QFont::Normal, false, QColor(0x55, 0x50, 0x4A), 16, 2, 2};
    }
    return {serif, 11, QFont::Normal, false, Qt::black, 0, 0, 0};
}

} // namespace

QSizeF notesPaperSizeForLocale()
{
    // A locale without a definite country yields an empty code, which is passed on as none and so
    // ends in A4.
    const QString country = QLocale::territoryToCode(QLocale().territory());
    return notesPaperSize(country.isEmpty() ? std::nullopt : std::optional<QString>(country));
}

void renderNotesPdf(const QList<NotesBlock> &blocks, const QString &path, const QString &title, QSizeF paperPoints)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), so an exception
    // before that leaves an existing file at `path` as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    {
        // The inner scope ends the writer before commit() closes the file it writes to.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velmora"));
        writer.setPageLayout(QPageLayout(QPageSize(paperPoints, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(56, 56, 56, 56), QPageLayout::Point));
        // The document is laid out in the writer's pixels, indents given in points; the layout itself scales the
        // space above and below a paragraph from the 96 pixels an inch of a screen.
        const qreal px = writer.resolution() / 72.0;
        // A chapter's 16 points above become 21.3 here; multiplying by px instead would have the
        // layout scale the space a second time.
        const qreal vertical = 96.0 / 72.0;

        // Declared after the writer and so destroyed before it, as its layout keeps a pointer to
        // the writer.
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        // Laid out on the writer itself, one page the size of its printable area: no scaling from the screen.
        doc.documentLayout()->setPaintDevice(&writer);
        // With an explicit page size print() keeps this pagination and adds no margins of its own.
        // On A4 the 56-point margins leave 483 × 730 points for text.
        doc.setPageSize(writer.pageLayout().paintRectPixels(int(writer.resolution())).size());
        doc.setDocumentMargin(0);
        QFont base(AppFonts::serif);
        base.setPointSizeF(11);
        doc.setDefaultFont(base);
        QTextCursor cursor(&doc);
        bool first = true;
        for (const NotesBlock &b : blocks) {
            const BlockLook look = lookOf(b.kind);
            QTextBlockFormat block;
            block.setLeftMargin(look.indent * px);
            block.setTopMargin(look.top * vertical);
            block.setBottomMargin(look.bottom * vertical);
            block.setLineHeight(b.kind == NotesBlockKind::title ? 115 : 135, QTextBlockFormat::ProportionalHeight);
            QTextCharFormat chars;
            chars.setFontFamilies({look.family});
            chars.setFontPointSize(look.points);
            chars.setFontWeight(look.weight);
            chars.setFontItalic(look.italic);
            chars.setForeground(look.color);
            // A new document already holds one empty block. The first look is applied to it, since
            // inserting a block would leave an empty paragraph at the top.
            if (first)
                cursor.setBlockFormat(block);
            else
                cursor.insertBlock(block);
            first = false;
            // Inserted as text: nothing in a note or passage is read as markup. A note's own line breaks stay
            // breaks inside its paragraph.
            QString text = b.text;
            // insertText() starts a new paragraph at a bare line feed, which would repeat the
            // block's margins inside a single note.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            cursor.insertText(text, chars);
        }
        doc.print(&writer);
    }
    // The file appears under its final name here; write errors met along the way also surface at
    // this point.
    if (!file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}
