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

QStringList pdfPageLines(const QString &pageText);
QStringList pdfPageLinesWithLinks(const QString &pageText, const QList<PdfTextLink> &links);
bool looksLikeScannedPdf(const PdfPages &pages);
QSet<QString> detectPdfPageFurniture(const PdfPages &pages);
QStringList stripPdfPageFurniture(const QStringList &lines, const QSet<QString> &furniture);
QString normalizePdfLine(const QString &line);
bool isPdfPageNumberLine(const QString &line);
// Writes page and outline anchors into the lines; returns one target id per outline entry.
QStringList anchorPdfPages(PdfPages &pages, const QList<PdfOutlineEntry> &outline);
QList<SectionText> sectionsFromPdfOutline(const PdfPages &pages, const QList<PdfOutlineEntry> &outline);
QList<SectionText> autoSplitPdfPages(const PdfPages &pages, const std::function<QString(int)> &labelFor);
