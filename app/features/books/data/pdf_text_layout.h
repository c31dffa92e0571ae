#pragma once

#include "features/books/data/text_sectioning.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The engine-independent half of PDF reading: pure functions over the text the engine extracted, page by
// page. A page is a list of lines; a document is the list of its pages.

struct PdfTextLink
{
    int start = 0;  // UTF-16 code units into the page text, inclusive
    int end = 0;    // exclusive
    QString target;  // "pdf#p" + zero-based page, or an outside address
    bool operator==(const PdfTextLink &) const = default;
};

struct PdfOutlineEntry
{
    QString title;
    int pageIndex = 0;  // zero-based
    int depth = 0;
    bool operator==(const PdfOutlineEntry &) const = default;
};

using PdfPages = QList<QStringList>;

// Where a spacing accent of the page text is drawn: over the character after it, over the one before it, or
// beside its neighbours (an accent written as such, or a stand-in for an apostrophe).
enum class PdfAccentPlace { overNext, overPrevious, beside };
// A letter the font lacks is drawn as the letter with an accent over (or under) it, and the engine gives the
// two apart, the accent as a spacing character ("Micha¨el", as TeX sets it). Each such pair is put back as the
// letter followed by its combining mark (a dotless i or j taking back its dot), in place: the text keeps its
// length, so offsets into it (links, character boxes) stay valid; NFC then makes the pair one letter.
// `placeOf` is asked only for an accent beside a letter that it makes a precomposed letter with.
void pdfAttachSpacingAccents(QString &pageText, const std::function<PdfAccentPlace(qsizetype accent)> &placeOf);

QStringList pdfPageLines(const QString &pageText);
QStringList pdfPageLinesWithLinks(const QString &pageText, const QList<PdfTextLink> &links);
bool looksLikeScannedPdf(const PdfPages &pages);
QSet<QString> detectPdfPageFurniture(const PdfPages &pages);
QStringList stripPdfPageFurniture(const QStringList &lines, const QSet<QString> &furniture);
QString normalizePdfLine(const QString &line);
bool isPdfPageNumberLine(const QString &line);
// Writes page and outline anchors into the lines; returns one target id per outline entry.
QStringList anchorPdfPages(PdfPages &pages, const QList<PdfOutlineEntry> &outline);
// `cancelled` is asked while the lines are reflowed (ImportCancelledError).
QList<SectionText> sectionsFromPdfOutline(const PdfPages &pages, const QList<PdfOutlineEntry> &outline,
                                         const std::function<bool()> &cancelled = {});
QList<SectionText> autoSplitPdfPages(const PdfPages &pages, const std::function<QString(int)> &labelFor,
                                     const std::function<bool()> &cancelled = {});
