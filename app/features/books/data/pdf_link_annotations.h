#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// A page's link annotation: a destination page number from 1 (0 when none) or an address, with its
// rectangle in top-left page points.
struct PdfRawLink
{
    int destPage = 0;
    std::optional<QString> address;
    QRectF rect;
};

// Link annotations, read with qpdf because Qt PDF has no public link annotations (`/Annots` links with
// `/Rect`, and `/Dest` or an `/A` action with `/URI` or `/GoTo`). One instance per parse; a document qpdf
// cannot read simply has no links.
class PdfLinkAnnotations
{
public:
    explicit PdfLinkAnnotations(const QByteArray &bytes);
    ~PdfLinkAnnotations();
    // True when the page tree is not a tree (a node reached twice, a loop included). Qt PDF's loader
    // walks such a tree without end, so the document is refused before it gets there. False when qpdf
    // cannot read the file at all.
    bool pageTreeIsBroken() const;
    // Rectangles are turned from PDF user space into top-left page points with the page height.
    QList<PdfRawLink> linksOf(int page, double pageHeight);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
