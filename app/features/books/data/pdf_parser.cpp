#include "features/books/data/pdf_parser.h"

#include "core/logging/log.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/pdf_link_annotations.h"
#include "features/books/data/text_decoding.h"
#include "features/books/domain/book_nav.h"

#include <QBuffer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QFileInfo>
#include <QImage>
#include <QModelIndex>
#include <QPainter>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QRegularExpression>


#include <cmath>
#include <memory>
#include <mutex>

namespace {

using navmark::trimmed;

const QString kTag = QStringLiteral("LocalPdfParser");

struct LinkArea
{
    QString target;
    QList<QRectF> rects;  // top-left page points
};

bool centreInside(const QRectF &box, const QList<QRectF> &rects)
{
    if (box.isNull())
        return false;
    const QPointF c = box.center();
    for (const QRectF &r : rects)
        if (r.left() <= c.x() && c.x() <= r.right() && r.top() <= c.y() && c.y() <= r.bottom())
            return true;
    return false;
}

bool touchesAny(const QRectF &box, const QList<QRectF> &rects)
{
    for (const QRectF &r : rects)
        if (box.left() <= r.right() && r.left() <= box.right() && box.top() <= r.bottom() && r.top() <= box.bottom())
            return true;
    return false;
}

bool withinOne(const QRectF &box, const QList<QRectF> &rects)
{
    for (const QRectF &r : rects)
        if (r.left() <= box.left() && box.right() <= r.right() && r.top() <= box.top() && box.bottom() <= r.bottom())
            return true;
    return false;
}

// Character boxes come from Qt PDF only through selections, and every selection loads the page again.
// So boxes are asked for sparingly: a range is settled whole where its bounding box lies clear of every
// rectangle or inside one, only the rest is split down to single characters, answers are kept per page,
// and one document gets a fixed number of questions; links past that budget are left out, as for a page
// whose links cannot be loaded (a file built to make every box a question would otherwise run for hours).
class CharBoxes
{
public:
    CharBoxes(QPdfDocument &doc, int &budget) : m_doc(doc), m_budget(budget) {}

    void startPage(int page)
    {
        m_page = page;
        m_cache.clear();
    }

    std::optional<QRectF> box(int from, int count)
    {
        const quint64 key = (quint64(quint32(from)) << 32) | quint32(count);
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd())
            return *it;
        if (m_budget <= 0)
            return std::nullopt;
        --m_budget;
        const QRectF r = m_doc.getSelectionAtIndex(m_page, from, count).boundingRectangle();
        m_cache.insert(key, r);
        return r;
    }

private:
    QPdfDocument &m_doc;
    int &m_budget;
    int m_page = 0;
    QHash<quint64, QRectF> m_cache;
};

constexpr int kBoxQuestionsPerDocument = 4000;

// Where the spacing accents of one document are drawn, read from their boxes. One maker sets all its accents
// alike, so once the first few agree the rest are taken the same way without asking (every question loads the
// page again); while they disagree each is asked, up to a fixed number, and an accent past that stays as it
// came.
class AccentJudge
{
public:
    static constexpr int kAgreeing = 4;
    static constexpr int kMaxQuestions = 60;

    explicit AccentJudge(CharBoxes &boxes) : m_boxes(boxes) {}

    PdfAccentPlace operator()(qsizetype at)
    {
        if (m_settled)
            return *m_settled;
        if (m_asked >= kMaxQuestions)
            return PdfAccentPlace::beside;
        const PdfAccentPlace place = measure(int(at));
        const int agreeing = ++m_counts[int(place)];
        if (agreeing >= kAgreeing && agreeing == m_counts[0] + m_counts[1] + m_counts[2])
            m_settled = place;
        return place;
    }

private:
    PdfAccentPlace measure(int at)
    {
        const std::optional<QRectF> accent = ask(at);
        if (!accent || accent->isNull())
            return PdfAccentPlace::beside;
        const double x = accent->center().x();
        const auto under = [&](int i) {
            const std::optional<QRectF> box = ask(i);
            return box && !box->isNull() && box->left() <= x && x <= box->right();
        };
        if (under(at + 1))
            return PdfAccentPlace::overNext;
        if (at > 0 && under(at - 1))
            return PdfAccentPlace::overPrevious;
        return PdfAccentPlace::beside;
    }
    std::optional<QRectF> ask(int at)
    {
        ++m_asked;
        return m_boxes.box(at, 1);
    }

    CharBoxes &m_boxes;
    int m_asked = 0;
    int m_counts[3] = {0, 0, 0};
    std::optional<PdfAccentPlace> m_settled;
};

QStringList inNfc(QStringList lines)
{
    for (QString &line : lines)
        line = normalizeNfc(line);
    return lines;
}

// Which characters have the centre of their box inside the link's rectangles; false when the budget ran
// out before the answer was known.
bool markInside(CharBoxes &boxes, int count, const QList<QRectF> &rects, QList<bool> &inside)
{
    struct Range
    {
        int from, count;
    };
    QList<Range> work{{0, count}};
    while (!work.isEmpty()) {
        const Range r = work.takeLast();
        if (r.count <= 0)
            continue;
        const std::optional<QRectF> box = boxes.box(r.from, r.count);
        if (!box)
            return false;
        if (r.count == 1) {
            inside[r.from] = centreInside(*box, rects);
            continue;
        }
        if (box->isNull() || !touchesAny(*box, rects))
            continue;
        if (withinOne(*box, rects)) {
            for (int i = r.from; i < r.from + r.count; ++i)
                inside[i] = true;
            continue;
        }
        const int half = r.count / 2;
        work.append({r.from + half, r.count - half});
        work.append({r.from, half});
    }
    return true;
}

QList<PdfTextLink> textLinks(QPdfDocument &doc, CharBoxes &boxes, PdfLinkAnnotations &reader, int page,
                             const QString &text, int pageCount)
{
    QList<PdfTextLink> out;
    const double height = doc.pagePointSize(page).height();
    const QList<PdfRawLink> raw = reader.linksOf(page, height);
    if (raw.isEmpty())
        return out;
    // The boxes must match the text one to one.
    const QPdfSelection all = doc.getSelectionAtIndex(page, 0, int(text.size()));
    if (all.text().size() != text.size() || all.endIndex() - all.startIndex() != text.size())
        return out;

    QList<LinkArea> areas;
    for (const PdfRawLink &l : raw) {
        QString target;
        if (l.destPage != 0 || !l.address) {
            const int index = l.destPage - 1;
            if (index < 0 || index >= pageCount)
                continue;
            target = QStringLiteral("pdf#p") + QString::number(index);
        } else {
            if (!isKeptExternalTarget(*l.address))
                continue;
            target = *l.address;
        }
        areas.append({target, {l.rect}});
    }
    const int n = int(text.size());
    for (const LinkArea &area : areas) {
        QList<bool> inside(n, false);
        if (!markInside(boxes, n, area.rects, inside))
            break;
        int start = -1;
        for (int i = 0; i <= n; ++i) {
            const bool in = i < n && inside[i] && text.at(i) != u'\n' && text.at(i) != u'\r';
            if (in && start < 0)
                start = i;
            if (!in && start >= 0) {
                out.append({start, i, area.target});
                start = -1;
            }
        }
    }
    return out;
}

void flattenOutline(const QAbstractItemModel &model, const QModelIndex &parent, QList<PdfOutlineEntry> &out)
{
    // Depth-first in outline order with an explicit stack: an outline nested thousands deep costs no
    // call depth.
    struct Frame
    {
        QModelIndex parent;
        int row;
        int depth;
    };
    QList<Frame> stack{{parent, 0, 0}};
    while (!stack.isEmpty()) {
        Frame &f = stack.last();
        if (f.row >= model.rowCount(f.parent)) {
            stack.removeLast();
            continue;
        }
        const QModelIndex index = model.index(f.row++, 0, f.parent);
        const int depth = f.depth;
        const int page = model.data(index, int(QPdfBookmarkModel::Role::Page)).toInt();
        // The model counts pages from 0 and answers -1 for an entry without a destination.
        if (page + 1 > 0)
            out.append({normalizeNfc(model.data(index, int(QPdfBookmarkModel::Role::Title)).toString()), page, depth});
        if (model.rowCount(index) > 0)
            stack.append({index, 0, depth + 1});
    }
}

std::optional<QByteArray> renderCover(QPdfDocument &doc)
{
    try {
        const QSizeF size = doc.pagePointSize(0);
        const int height = pdfCoverHeight(size.width(), size.height());
        if (height <= 0)
            return std::nullopt;
        QImage image = doc.render(0, QSize(600, height));
        if (image.isNull())
            return std::nullopt;
        // JPEG has no alpha: a transparent page background becomes white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        image = QImage();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!flat.save(&buffer, "JPEG", 85))
            throw std::runtime_error("JPEG encoding failed");
        return jpeg;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("cover render failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString metaText(QPdfDocument &doc, QPdfDocument::MetaDataField field)
{
    return trimmed(normalizeNfc(doc.metaData(field).toString()));
}

void checkCancelled(const PdfParseHooks &hooks) { throwIfParseCancelled(hooks.isCancelled); }

void progress(const PdfParseHooks &hooks, double value)
{
    if (hooks.onProgress)
        hooks.onProgress(value);
}

LocalImportResult parseOpened(QPdfDocument &doc, PdfLinkAnnotations &links, const QString &fallbackTitle,
                              const PdfParseHooks &hooks)
{
    const int pageCount = doc.pageCount();
    if (pageCount <= 0)
        throw PdfMalformedError(QStringLiteral("no pages"));
    checkCancelled(hooks);

    int boxBudget = kBoxQuestionsPerDocument;
    CharBoxes boxes(doc, boxBudget);
    AccentJudge accents(boxes);
    PdfPages plain, linked;
    QList<bool> hasLinks;
    for (int page = 0; page < pageCount; ++page) {
        checkCancelled(hooks);
        QString text = doc.getAllText(page).text();
        boxes.startPage(page);
        pdfAttachSpacingAccents(text, accents);
        // The marker characters of the book parsers belong to them alone: a page whose text layer carries them
        // makes no link or anchor of its own. Without them the text no longer matches the page's character
        // boxes, so such a page also keeps none of its link annotations.
        text = stripNonCharacters(text);
        // Lines are composed only once links are placed: NFC may shorten a line, and link ranges are offsets.
        plain.append(inNfc(pdfPageLines(text)));
        QList<PdfTextLink> pageLinks;
        if (!text.isEmpty())
            pageLinks = textLinks(doc, boxes, links, page, text, pageCount);
        hasLinks.append(!pageLinks.isEmpty());
        linked.append(pageLinks.isEmpty() ? QStringList() : inNfc(pdfPageLinesWithLinks(text, pageLinks)));
        progress(hooks, double(page + 1) * 0.85 / double(pageCount));
    }
    if (looksLikeScannedPdf(plain))
        throw PdfScannedError();
    checkCancelled(hooks);

    const QSet<QString> furniture = detectPdfPageFurniture(plain);
    PdfPages working;
    for (int page = 0; page < pageCount; ++page)
        working.append(stripPdfPageFurniture(hasLinks[page] ? linked[page] : plain[page], furniture));

    QList<PdfOutlineEntry> outline;
    {
        QPdfBookmarkModel model;
        model.setDocument(&doc);
        flattenOutline(model, QModelIndex(), outline);
    }
    checkCancelled(hooks);
    const QStringList ids = anchorPdfPages(working, outline);
    QList<SectionText> sections = sectionsFromPdfOutline(working, outline, hooks.isCancelled);
    checkCancelled(hooks);
    if (sections.isEmpty()) {
        const auto label = hooks.labelFor ? hooks.labelFor : [](int) { return QString(); };
        sections = autoSplitPdfPages(working, label, hooks.isCancelled);
    }
    if (sections.isEmpty())
        throw PdfScannedError();

    progress(hooks, 0.9);
    checkCancelled(hooks);

    LocalImportResult result;
    result.title = pdfUsableTitle(metaText(doc, QPdfDocument::MetaDataField::Title)).value_or(fallbackTitle);
    const QString author = metaText(doc, QPdfDocument::MetaDataField::Author);
    if (!author.isEmpty())
        result.author = author;
    if (hooks.renderCover) {
        if (std::optional<QByteArray> cover = renderCover(doc)) {
            result.coverBytes = *cover;
            result.coverExt = QStringLiteral("jpg");
        }
    }
    progress(hooks, 1.0);

    checkCancelled(hooks);
    for (const SectionText &s : sections)
        result.sections.append({stripNavMarkers(s.title), {navTextBlock(joinMarkedParagraphs(s.paragraphs))}});
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const QString title = trimmed(outline[i].title);
        if (!title.isEmpty())
            result.toc.append({title, outline[i].depth, ids[i]});
    }
    return result;
}

}  // namespace

std::optional<QString> pdfUsableTitle(const QString &text)
{
    static const QRegularExpression fileEnding(QStringLiteral("\\.(docx?|odt|txt|rtf|pdf|indd|tex|pages)$"));
    const QString t = trimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    const QString lower = t.toLower();
    if (lower == QLatin1String("untitled") || lower.startsWith(QLatin1String("microsoft word"))
        || fileEnding.match(lower).hasMatch())
        return std::nullopt;
    return t.left(200);
}

int pdfCoverHeight(double pageWidth, double pageHeight)
{
    if (!(pageWidth > 0) || !std::isfinite(pageHeight))
        return 0;
    const double h = std::round(pageHeight * 600.0 / pageWidth);  // halves away from zero
    if (!(h >= 1))
        return 1;
    return h > 2400 ? 2400 : int(h);
}

LocalImportResult parsePdfBytes(const QByteArray &bytes, const QString &fallbackTitle, const PdfParseHooks &hooks)
{
    PdfLinkAnnotations links(bytes);
    if (links.pageTreeIsBroken())
        throw PdfMalformedError(QStringLiteral("open: the page tree loops"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    if (doc.status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(&doc, &QPdfDocument::statusChanged, &loop, [&loop](QPdfDocument::Status s) {
            if (s != QPdfDocument::Status::Loading)
                loop.quit();
        });
        if (doc.status() == QPdfDocument::Status::Loading)
            loop.exec();
    }
    const QPdfDocument::Error error = doc.error();
    if (error == QPdfDocument::Error::IncorrectPassword)
        throw PdfEncryptedError();
    if (error != QPdfDocument::Error::None || doc.status() != QPdfDocument::Status::Ready) {
        QString text = QString::fromLatin1(QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(int(error)));
        throw PdfMalformedError(QStringLiteral("open: ") + text);
    }
    // The document closes with `doc` on every way out, a failure or a cancel included.
    return parseOpened(doc, links, fallbackTitle, hooks);
}

LocalImportResult parsePdfFile(const QString &path, const QString &fallbackTitle, const PdfParseHooks &hooks,
                               const BookParseLimits &limits)
{
    const QByteArray bytes = readBookFile(path, limits.maxPdfFileBytes, [] {
        throw PdfMalformedError(QStringLiteral("file too large"));
    });
    return parsePdfBytes(bytes, fallbackTitle, hooks);
}

QCoro::Task<LocalImportResult> parsePdfAtPath(QString path, QString fallbackTitle, PdfParseHooks hooks,
                                              BookParseLimits limits)
{
    // Progress is posted back to this thread; a report after this coroutine's end is dropped.
    const WorkerProgressRelay relay;
    PdfParseHooks workerHooks = hooks;
    if (hooks.onProgress)
        workerHooks.onProgress = relay.forward(hooks.onProgress);
    auto task = runBookWorker([path, fallbackTitle, workerHooks, limits] {
        return parsePdfFile(path, fallbackTitle, workerHooks, limits);
    });
    LocalImportResult result = co_await task;
    relay.deliverPending();
    co_return result;
}
