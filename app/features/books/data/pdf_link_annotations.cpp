// Built as C++17: qpdf's headers do not compile as C++20 with every compiler this project uses.
#include "features/books/data/pdf_link_annotations.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <cmath>
#include <set>
#include <vector>

// The constructor loads the document, checks the page tree and then collects the page handles;
// linksOf answers from those handles and turns each destination into a page number through the
// same document.
struct PdfLinkAnnotations::Impl
{
    explicit Impl(const QByteArray &bytes)
    {
        try {
            m_pdf.setSuppressWarnings(true);
            // qpdf reads from this memory without copying it, so the caller's bytes must outlive
            // this object.
            m_pdf.processMemoryFile("book", bytes.constData(), size_t(bytes.size()), "");
        } catch (const std::exception &) {
            return;
        }
        // A failed load has already returned with both flags false: linksOf then gives empty lists
        // and the tree does not count as broken.
        try {
            // The walk comes before getAllPages, which can itself alter a tree that lists a page
            // twice.
            m_broken = treeIsBroken();
            if (!m_broken) {
                m_pages = m_pdf.getAllPages();
                m_ok = true;
            }
        } catch (const std::exception &) {
        }
    }

    bool treeIsBroken()
    {
        std::set<QPDFObjGen> seen;
        std::vector<QPDFObjectHandle> stack{m_pdf.getRoot().getKey("/Pages")};
        while (!stack.empty()) {
            QPDFObjectHandle node = stack.back();
            stack.pop_back();
            // Only indirect objects have an identity to compare. A page listed twice under /Kids
            // is enough to return true, even without a loop.
            if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
                return true;
            if (!node.isDictionary())
                continue;
            QPDFObjectHandle kids = node.getKey("/Kids");
            if (!kids.isArray())
                continue;
            const int n = kids.getArrayNItems();
            // Pushed backwards so that the first kid is popped first: kids A, B, C are visited in
            // that order.
            for (int i = n - 1; i >= 0; --i)
                stack.push_back(kids.getArrayItem(i));
        }
        return false;
    }

    // The page argument counts from 0, while destPage in the result counts from 1.
    QList<PdfRawLink> linksOf(int page, double pageHeight)
    {
        QList<PdfRawLink> out;
        if (!m_ok || page < 0 || size_t(page) >= m_pages.size())
            return out;
        try {
            QPDFObjectHandle annots = m_pages[size_t(page)].getKey("/Annots");
            if (!annots.isArray())
                return out;
            const int n = annots.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle a = annots.getArrayItem(i);
                if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Link"))
                    continue;
                std::optional<QRectF> rect = rectOf(a.getKey("/Rect"), pageHeight);
                if (!rect)
                    continue;
                PdfRawLink link;
                link.rect = *rect;
                QPDFObjectHandle dest = a.getKey("/Dest");
                QPDFObjectHandle action = a.getKey("/A");
                // A /Dest entry wins, and /A is looked at only without one.
                if (!dest.isNull()) {
                    link.destPage = pageNumberOf(dest);
                } else if (action.isDictionary()) {
                    QPDFObjectHandle kind = action.getKey("/S");
                    if (kind.isNameAndEquals("/URI")) {
                        QPDFObjectHandle uri = action.getKey("/URI");
                        if (uri.isString())
                            link.address = QString::fromStdString(uri.getUTF8Value());
                    } else if (kind.isNameAndEquals("/GoTo")) {
                        link.destPage = pageNumberOf(action.getKey("/D"));
                    }
                }
                // A link with another kind of action is still added, with destPage 0 and no
                // address, so the caller has to skip it.
                out.append(link);
            }
        } catch (const std::exception &) {
            // One throwing annotation drops the links already gathered for this page, but other
            // pages can still be asked for.
            return {};
        }
        return out;
    }

    static std::optional<QRectF> rectOf(QPDFObjectHandle r, double pageHeight)
    {
        if (!r.isArray() || r.getArrayNItems() != 4)
            return std::nullopt;
        double v[4];
        for (int i = 0; i < 4; ++i) {
            QPDFObjectHandle item = r.getArrayItem(i);
            if (!item.isNumber())
                return std::nullopt;
            v[i] = item.getNumericValue();
            if (!std::isfinite(v[i]))
                return std::nullopt;
        }
        // The two corners may come in any order, and PDF y grows upwards. With a page height of
        // 800, [100 700 200 720] becomes left 100, top 80, right 200, bottom 100.
        const double left = std::min(v[0], v[2]), right = std::max(v[0], v[2]);
        const double lowY = std::min(v[1], v[3]), highY = std::max(v[1], v[3]);
        return QRectF(QPointF(left, pageHeight - highY), QPointF(right, pageHeight - lowY));
    }

    // 1-based page of a destination (an explicit array, or a name or string resolved through the
    // document's named destinations), 0 when it names no page of this document.
    int pageNumberOf(QPDFObjectHandle dest)
    {
        if (dest.isName() || dest.isString())
            dest = QPDFOutlineDocumentHelper(m_pdf).resolveNamedDest(dest);
        // A named destination may resolve to a dictionary that keeps the array under /D, so this
        // step follows the name lookup.
        if (dest.isDictionary())
            dest = dest.getKey("/D");
        if (!dest.isArray() || dest.getArrayNItems() < 1)
            return 0;
        QPDFObjectHandle page = dest.getArrayItem(0);
        // A first item that is a plain page number instead of a page object gives 0.
        if (!page.isDictionary())
            return 0;
        try {
            // findPage counts from 0 and throws for an object that is not among this document's
            // pages.
            return m_pdf.findPage(page) + 1;
        } catch (const std::exception &) {
            return 0;
        }
    }

    QPDF m_pdf;
    std::vector<QPDFObjectHandle> m_pages;
    // Set only once m_pages is filled.
    bool m_ok = false;
    bool m_broken = false;
};

PdfLinkAnnotations::PdfLinkAnnotations(const QByteArray &bytes) : d(std::make_unique<Impl>(bytes)) {}
PdfLinkAnnotations::~PdfLinkAnnotations() = default;

bool PdfLinkAnnotations::pageTreeIsBroken() const
{
    return d->m_broken;
}

QList<PdfRawLink> PdfLinkAnnotations::linksOf(int page, double pageHeight)
{
    return d->linksOf(page, pageHeight);
}
