/*
 * Builds book files in memory for tests, writing the Palm and hand-made PDF bytes directly and
 * leaving ZIP, charset conversion and the other PDF work to libzip, ICU, Qt and qpdf. The EPUB and
 * DOCX builders turn their fields into a list of path and bytes pairs for buildZip, which hands
 * the open archive to closeZipToBytes. The MOBI builder lays out Palm records around
 * palmDocCompress, and the PDF builder collects numbered objects that pdfFromObjects places in the
 * file. Text goes into the XHTML and Word markup unescaped, so callers supply valid XML. Between
 * calls, only writeTemp keeps state: a directory and a counter.
 */
#include "support/books/book_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <unicode/ucnv.h>
#include <zip.h>

// Throws on a short write as well as on a failed open, so a test stops here and not later on a
// truncated book.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

QString writeTemp(const QByteArray &bytes, const QString &suffix)
{
    // Both statics are set up on the first call. The directory is removed when the program ends,
    // and the counter keeps names apart: two calls with ".epub" give fixture-1.epub and
    // fixture-2.epub.
    static QTemporaryDir dir;
    static int counter = 0;
    const QString path = dir.filePath(QStringLiteral("fixture-%1%2").arg(++counter).arg(suffix));
    writeFile(path, bytes);
    return path;
}

// Duplicate names are allowed: a later entry replaces the earlier one of the same name, which lets
// a caller override a generated part.
QByteArray buildZip(const QList<std::pair<QString, QByteArray>> &entries, bool stored)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip open");
    // zip_close gives up the archive's reference to the source. This extra reference keeps the
    // written bytes readable afterwards, and closeZipToBytes releases it.
    zip_source_keep(out);
    for (const auto &[name, data] : entries) {
        // The last argument 0 leaves ownership of the data with the caller. libzip reads the
        // buffer when the archive is closed, so `entries` has to stay alive and unchanged until
        // closeZipToBytes has run.
        zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0)
            throw std::runtime_error("zip add");
        zip_set_file_compression(z, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    return closeZipToBytes(z, out);
}

// Ends the life of both handles: `z` is gone after a successful zip_close, and `out` is freed at
// the end. The caller must have called zip_source_keep on `out` before, or there would be nothing
// left to read.
QByteArray closeZipToBytes(zip *z, zip_source *out)
{
    if (zip_close(z) != 0)
        throw std::runtime_error("zip close");
    zip_source_open(out);
    // Seeking to the end and asking for the position gives the archive's size; the second seek
    // goes back to the start for the read.
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    QByteArray bytes(size, '\0');
    zip_source_read(out, bytes.data(), zip_uint64_t(size));
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

QByteArray encodeAs(const char *encoding, const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(encoding, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("no converter");
    // Four bytes per UTF-16 unit plus 16 leaves room for multi-byte charsets and escape sequences:
    // 10 units get 56 bytes. Should that be too little, ICU reports an overflow, which counts as a
    // failure below.
    QByteArray out(text.size() * 4 + 16, '\0');
    // With ICU's default callback, a character that the charset lacks is replaced by a
    // substitution character and raises no error, so such text comes back altered.
    const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()), reinterpret_cast<const UChar *>(text.utf16()),
                                      int32_t(text.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status))
        throw std::runtime_error("encode failed");
    out.truncate(n);
    return out;
}

// The body is inserted as it is, so `&` and `<` in text must already be escaped. The epub prefix
// is declared here so that a navigation body can use epub:type.
QString xhtml(const QString &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title></head><body>"
        + body + "</body></html>";
}

QByteArray pngBytes(int width, int height)
{
    // The explicit length is needed because the literal contains zero bytes. The 16 bytes are the
    // 8-byte signature, the chunk length 13 and the chunk name, so width and height land at
    // offsets 16 and 20.
    QByteArray b("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    // Big-endian, highest byte first: a width of 600 (0x258) becomes 00 00 02 58.
    for (quint32 v : {quint32(width), quint32(height)})
        for (int s = 24; s >= 0; s -= 8)
            b += char((v >> s) & 0xFF);
    b += QByteArray(20, '\0');
    return b;
}

QByteArray EpubFixture::build() const
{
    // Archive paths carry this prefix, while manifest links are relative to the package document
    // and do not. With "OEBPS", a document "a.xhtml" is stored as "OEBPS/a.xhtml" but listed as
    // "a.xhtml"; an empty opfDir puts everything at the root.
    const QString prefix = opfDir.isEmpty() ? QString() : opfDir + "/";
    QList<std::pair<QString, QByteArray>> entries;
    // buildZip keeps the list's order, so this becomes the first entry, where the EPUB container
    // format expects it.
    entries.append({QString("mimetype"), QByteArray("application/epub+zip")});
    entries.append({QString("META-INF/container.xml"),
                    QString("<?xml version=\"1.0\"?><container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"%1content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                            "</container>")
                        .arg(prefix)
                        .toUtf8()});
    QString manifest, spine;
    for (const EpubDoc &d : docs) {
        manifest += QString("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(d.id, d.href);
        spine += QString("<itemref idref=\"%1\"/>").arg(d.id);
        entries.append({prefix + d.href, xhtml(d.body).toUtf8()});
    }
    // The navigation document goes into the manifest but not into the spine, so it does not count
    // as a page of the book.
    if (!navBody.isEmpty()) {
        manifest += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>";
        entries.append({prefix + "nav.xhtml", xhtml(navBody).toUtf8()});
    }
    manifest += extraManifest.join("");
    // The five-argument form of arg() substitutes in a single pass, so a "%1" inside a title or
    // manifest element is left alone. Chained calls would replace it.
    const QString opf = QString("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                                "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1</dc:title>"
                                "<dc:creator>%2</dc:creator>%3</metadata><manifest>%4</manifest><spine>%5</spine>"
                                "</package>")
                            .arg(title, author, extraMetadata, manifest, spine);
    entries.append({prefix + "content.opf", opf.toUtf8()});
    // These paths are full archive paths without the opfDir prefix. As they come last, one that
    // matches a generated path, such as "OEBPS/content.opf", replaces that part.
    entries += extraFiles;
    return buildZip(entries);
}

// Greedy: at each position it takes the longest match it can find, then tries a space pair, then a
// literal. A byte without a shorter form may take two bytes, so the output can grow to twice the
// input. Empty input gives empty output.
QByteArray palmDocCompress(const QByteArray &in)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < in.size()) {
        // Longest earlier match of 3..10 bytes within 2047 bytes.
        int bestLen = 0, bestDist = 0;
        for (int dist = 1; dist <= 2047 && dist <= i; ++dist) {
            int len = 0;
            // The match may run past position i into the bytes it is itself producing, which a
            // decoder copying byte by byte reproduces. In "abcabcabc" at i = 3, distance 3 matches
            // 6 bytes.
            while (len < 10 && i + len < in.size() && in[i + len] == in[i - dist + len])
                ++len;
            // The strict comparison keeps the nearest of equally long matches, since distances are
            // tried in rising order.
            if (len > bestLen) {
                bestLen = len;
                bestDist = dist;
            }
        }
        if (bestLen >= 3) {
            // Two bytes: the top bit as marker, 11 bits of distance, 3 bits of length minus 3.
            // This is why distance stops at 2047 and length at 10. Distance 3 and length 6 give
            // 0x8000 | 24 | 3 = 0x801B.
            const quint16 v = quint16(0x8000 | (bestDist << 3) | (bestLen - 3));
            out += char(v >> 8);
            out += char(v & 0xFF);
            i += bestLen;
            continue;
        }
        const quint8 b = quint8(in[i]);
        // A space and the next character share one byte with the top bit set: " A" becomes 0x41 ^
        // 0x80 = 0xC1. The range check keeps the result within 0xC0 to 0xFF, apart from the
        // back-reference bytes.
        if (b == ' ' && i + 1 < in.size() && quint8(in[i + 1]) >= 0x40 && quint8(in[i + 1]) <= 0x7F) {
            out += char(quint8(in[i + 1]) ^ 0x80);
            i += 2;
        } else if (b == 0 || (b >= 0x09 && b <= 0x7F)) {
            out += char(b);
            ++i;
        } else {
            // Bytes 0x01 to 0x08 and those from 0x80 up have a meaning of their own in the stream,
            // so they need a count byte in front. The UTF-8 pair C3 A9 becomes 01 C3 01 A9.
            out += char(1);
            out += char(b);
            ++i;
        }
    }
    return out;
}

namespace {
// Overwrites bytes in place, highest first, so `b` must already reach to at + bytes. Higher bits
// that do not fit are dropped: 4096 in 2 bytes gives 10 00.
void putBe(QByteArray &b, qsizetype at, quint32 v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        b[at + k] = char((v >> (8 * (bytes - 1 - k))) & 0xFF);
}
}  // namespace

// Record 0 holds the headers, then come the text records and the images; the database header with
// the record offsets is put in front at the end, once all lengths are known.
QByteArray MobiFixture::build() const
{
    QList<QByteArray> textRecords;
    for (qsizetype at = 0; at < text.size(); at += 4096) {
        const QByteArray chunk = text.mid(at, 4096);
        // Chunks are compressed one by one, so no back-reference crosses a record border and a
        // reader can unpack any record alone. `trailing` is added after compression and stays in
        // clear form.
        textRecords.append((compression == 2 ? palmDocCompress(chunk) : chunk) + trailing);
    }
    QByteArray r0(16, '\0');
    putBe(r0, 0, compression, 2);
    // This is the length before compression and without the trailing bytes, unlike the sizes of
    // the stored records.
    putBe(r0, 4, quint32(text.size()), 4);
    putBe(r0, 8, quint32(textRecords.size()), 2);
    putBe(r0, 10, 4096, 2);
    putBe(r0, 12, encryption, 2);
    if (mobiHeader) {
        const quint32 L = 232;
        // `m` begins at byte 16 of record 0, so an offset in `m` is 16 less than the one counted
        // from the start of the record.
        QByteArray m(L, '\0');
        m.replace(0, 4, "MOBI");
        putBe(m, 4, L, 4);
        putBe(m, 12, encoding, 4);
        // Record 0 comes before the text, hence the 1. A text of 9,000 bytes makes three records
        // (4096, 4096 and 808 bytes), so the first image is record 4. The number is written even
        // when there are no images.
        putBe(m, 92, quint32(1 + textRecords.size()), 4);  // first image record (offset 108 in record 0)
        putBe(m, 112, exth.isEmpty() ? 0 : 0x40, 4);
        putBe(m, 226, extraFlags, 2);
        r0 += m;
        if (!exth.isEmpty()) {
            QByteArray e("EXTH");
            QByteArray records;
            for (const auto &[type, payload] : exth) {
                QByteArray rec(8, '\0');
                putBe(rec, 0, type, 4);
                // The length includes the record's own 8-byte head: a payload of 3 bytes gives 11.
                putBe(rec, 4, quint32(8 + payload.size()), 4);
                records += rec + payload;
            }
            QByteArray head(8, '\0');
            // The 12 bytes are the "EXTH" mark, this length and the record count.
            putBe(head, 0, quint32(12 + records.size()), 4);
            putBe(head, 4, quint32(exth.size()), 4);
            r0 += e + head + records;
        }
        const QByteArray name = fullName.toUtf8();
        // The name goes at the end of record 0, so its offset is taken here, after any EXTH block
        // is in place. Without one it is 16 + 232 = 248.
        putBe(r0, 84, quint32(r0.size()), 4);
        putBe(r0, 88, quint32(name.size()), 4);
        r0 += name;
    }
    QList<QByteArray> records = {r0};
    records += textRecords;
    records += images;
    QByteArray db(78 + 8 * records.size() + 2, '\0');
    db.replace(0, 9, "fixture\0\0");
    db.replace(60, 8, mobiHeader ? "BOOKMOBI" : "TEXtREAd");
    putBe(db, 76, quint32(records.size()), 2);
    // Offsets count from the start of the file. The first record begins where the header and
    // record list end, so this must follow the last change to the size of `db`.
    qint64 offset = db.size();
    for (qsizetype i = 0; i < records.size(); ++i) {
        putBe(db, 78 + 8 * i, quint32(offset), 4);
        offset += records[i].size();
    }
    for (const QByteArray &r : records)
        db += r;
    return db;
}

namespace {
// Shared by the document, footnote and endnote parts, since each is an XML file of its own and
// must declare its prefixes.
const char *kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
}

// The preserve attribute keeps spaces at the ends of the run, which Word readers may otherwise
// strip. The text must already be escaped for XML.
QString docxRun(const QString &text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

QString docxPara(const QString &runs, const QString &style)
{
    // Paragraph properties have to come before the runs. Without a style the element is left out
    // altogether.
    const QString ppr = style.isEmpty() ? QString() : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    return "<w:p>" + ppr + runs + "</w:p>";
}

QByteArray DocxFixture::build() const
{
    QList<std::pair<QString, QByteArray>> entries;
    // The type list is empty, so a reader has to find the parts by their usual paths unless
    // `extraFiles` replaces this entry.
    entries.append({QStringLiteral("[Content_Types].xml"), QByteArray("<?xml version=\"1.0\"?><Types/>")});
    entries.append({"word/document.xml", (QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kWordNs
                                          + "><w:body>" + body + "<w:sectPr/></w:body></w:document>")
                                             .toUtf8()});
    // Setting one of the two fields writes both elements, the other one empty.
    if (!title.isEmpty() || !creator.isEmpty())
        entries.append({"docProps/core.xml",
                        ("<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"urn:cp\" "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
                         + title + "</dc:title><dc:creator>" + creator + "</dc:creator></cp:coreProperties>")
                            .toUtf8()});
    if (!relationships.isEmpty())
        entries.append({"word/_rels/document.xml.rels",
                        ("<?xml version=\"1.0\"?><Relationships xmlns=\"urn:rels\">" + relationships.join("")
                         + "</Relationships>")
                            .toUtf8()});
    if (!footnotes.isEmpty())
        entries.append({"word/footnotes.xml", (QString("<w:footnotes ") + kWordNs + ">" + footnotes + "</w:footnotes>").toUtf8()});
    if (!endnotes.isEmpty())
        entries.append({"word/endnotes.xml", (QString("<w:endnotes ") + kWordNs + ">" + endnotes + "</w:endnotes>").toUtf8()});
    entries += extraFiles;
    return buildZip(entries);
}

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

QByteArray buildQtPdf(const QList<QStringList> &pages, const QString &title, const QString &author,
                      double pageWidthPt, double pageHeightPt)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: leaving it destroys the painter first and the writer second,
        // which finishes the PDF. Until then `out` is incomplete.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(pageWidthPt, pageHeightPt), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the positions below are points
        // from the top left corner.
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(author);  // overwritten below: QPdfWriter has no author field
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter.setFont(font);
        for (qsizetype p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            // Baselines start at 40 and step by 14, with no check against the page's end. At the
            // default height of 842, 58 lines have their baseline on the page (the last at 838).
            double y = 40;
            for (const QString &line : pages[p]) {
                painter.drawText(QPointF(40, y), line);
                y += 14;
            }
        }
    }
    if (!author.isEmpty()) {
        // Put the author into the information dictionary through qpdf.
        QPDF pdf;
        // qpdf refers to this memory without copying it, so `out` must not change until the writer
        // is done.
        pdf.processMemoryFile("qt", out.constData(), size_t(out.size()));
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary())
            info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(author.toStdString()));
        QPDFWriter w(pdf);
        w.setOutputMemory();
        w.write();
        std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(b->getBuffer()), qsizetype(b->getSize()));
    }
    return out;
}

namespace {
QByteArray pdfString(const QString &text)
{
    // UTF-16BE with a byte-order mark as a hexadecimal string: any text, nothing to escape.
    QByteArray hex = "<FEFF";
    // Adding 0x10000 gives five digits with a leading 1, and dropping that digit leaves four with
    // their zeros: "A" becomes 10041, then 0041. Surrogate pairs come out as two units, as UTF-16
    // needs.
    for (QChar c : text)
        hex += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
    return hex + ">";
}
// Fixed notation, because PDF numbers may not have an exponent.
QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 2);
}
}  // namespace

// Object numbers are worked out before the objects exist, so the order of the appends has to match
// them: list index k becomes object k + 1. The first four slots are filled last, when page list,
// destinations and outline are known.
QByteArray PdfFixture::build() const
{
    // Objects: 1 catalog, 2 pages, 3 font, 4 info, then per page a page and a content stream, then link
    // annotations, then the outline.
    QList<QByteArray> objects(4);
    const int firstPage = 5;
    // A page and its content stream take two numbers. Three pages are objects 5, 7 and 9 with
    // streams 6, 8 and 10, and link annotations start at 11.
    auto pageObj = [&](int p) { return firstPage + 2 * p; };
    const int afterPages = firstPage + 2 * int(pages.size());
    int next = afterPages;
    QByteArray kids, dests;
    QList<QByteArray> extra;  // objects from `afterPages` on
    for (qsizetype p = 0; p < pages.size(); ++p) {
        kids += QByteArray::number(pageObj(int(p))) + " 0 R ";
        QByteArray annots;
        const QList<PdfFixtureLink> pageLinks = p < links.size() ? links[p] : QList<PdfFixtureLink>();
        for (const PdfFixtureLink &l : pageLinks) {
            const double x1 = pdfFixtureX(l.firstChar) - 0.5, x2 = pdfFixtureX(l.firstChar + l.chars) + 0.5;
            const double yTop = pdfFixtureBaseline(l.line) + 10, yBottom = pdfFixtureBaseline(l.line + l.lines - 1) - 3;
            QByteArray target;
            if (l.destPage >= 0) {
                const QByteArray pageRef = l.destPage < pages.size()
                    ? QByteArray::number(pageObj(l.destPage)) + " 0 R"
                    : QByteArray("999 0 R");
                QByteArray dest = "[" + pageRef + " /XYZ 0 792 0]";
                if (l.named) {
                    // `next` is the number this annotation is about to get, which makes the name
                    // unique in the file.
                    const QByteArray name = "d" + QByteArray::number(next);
                    dests += "/" + name + " " + dest + " ";
                    dest = "/" + name;
                }
                target = l.action ? "/A << /S /GoTo /D " + dest + " >>" : "/Dest " + dest;
            } else {
                target = "/A << /S /URI /URI (" + l.uri.toLatin1() + ") >>";
            }
            extra.append("<< /Type /Annot /Subtype /Link /Rect [" + num(x1) + " " + num(yBottom) + " " + num(x2) + " "
                         + num(yTop) + "] /Border [0 0 0] " + target + " >>");
            // `next` rises once per object added to `extra`; the two must stay in step or the page
            // would point to the wrong annotation.
            annots += QByteArray::number(next++) + " 0 R ";
        }
        // Font size, line step and start point must agree with pdfFixtureX and pdfFixtureBaseline.
        // Courier is 0.6 em wide, so 12 pt gives 7.2 pt per character; a change here alone would
        // move the text away from its link boxes.
        QByteArray content = "BT /F1 12 Tf 14 TL 72 720 Td\n";
        for (const QString &line : pages[p]) {
            QByteArray escaped = line.toLatin1();
            // The backslash goes first, otherwise those added before the parentheses would be
            // doubled.
            escaped.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
            content += "(" + escaped + ") Tj T*\n";
        }
        content += "ET\n";
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(width) + " " + num(height)
            + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(pageObj(int(p)) + 1) + " 0 R";
        if (!annots.isEmpty())
            page += " /Annots [" + annots + "]";
        objects.append(page + " >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    objects += extra;

    QByteArray outlineRef;
    if (!outline.isEmpty()) {
        // Items as a tree: parent by depth, then First/Last/Next/Prev links.
        const int root = int(objects.size()) + 1;
        const int first = root + 1;
        QList<int> parentOf(outline.size(), root);
        QList<int> stack;  // indexes of open ancestors
        for (qsizetype i = 0; i < outline.size(); ++i) {
            // Entries at the same depth or deeper are closed first. With one page, no links and
            // depths 0, 1, 1, 0, the root is object 7, the items are 8 to 11, and their parents
            // are 7, 8, 8, 7. A depth that skips a level hangs under the last open entry.
            while (stack.size() > outline[i].depth)
                stack.removeLast();
            parentOf[i] = stack.isEmpty() ? root : first + stack.last();
            stack.append(int(i));
        }
        auto childrenOf = [&](int parentObj) {
            QList<int> c;
            for (qsizetype i = 0; i < outline.size(); ++i)
                if (parentOf[i] == parentObj)
                    c.append(int(i));
            return c;
        };
        // Hides the member of the same name inside this block. An entry without children adds
        // nothing.
        auto links = [&](int parentObj) {
            const QList<int> c = childrenOf(parentObj);
            if (c.isEmpty())
                return QByteArray();
            return " /First " + QByteArray::number(first + c.first()) + " 0 R /Last " + QByteArray::number(first + c.last())
                + " 0 R /Count " + QByteArray::number(c.size());
        };
        objects.append("<< /Type /Outlines" + links(root) + " >>");
        for (qsizetype i = 0; i < outline.size(); ++i) {
            const QList<int> siblings = childrenOf(parentOf[i]);
            const qsizetype at = siblings.indexOf(int(i));
            QByteArray item = "<< /Title " + pdfString(outline[i].title) + " /Parent " + QByteArray::number(parentOf[i]) + " 0 R";
            if (at > 0)
                item += " /Prev " + QByteArray::number(first + siblings[at - 1]) + " 0 R";
            if (at + 1 < siblings.size())
                item += " /Next " + QByteArray::number(first + siblings[at + 1]) + " 0 R";
            item += links(first + int(i));
            if (outline[i].page >= 0)
                item += " /Dest [" + QByteArray::number(pageObj(outline[i].page)) + " 0 R /XYZ 0 792 0]";
            objects.append(item + " >>");
        }
        outlineRef = " /Outlines " + QByteArray::number(root) + " 0 R /PageMode /UseOutlines";
    }

    objects[0] = "<< /Type /Catalog /Pages 2 0 R" + outlineRef + (dests.isEmpty() ? QByteArray() : " /Dests << " + dests + ">>")
        + " >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
    QByteArray info = "<<";
    if (!title.isEmpty())
        info += " /Title " + pdfString(title);
    if (!author.isEmpty())
        info += " /Author " + pdfString(author);
    objects[3] = info + " >>";

    return pdfFromObjects(objects, " /Info 4 0 R");
}

QByteArray pdfFromObjects(const QList<QByteArray> &objects, const QByteArray &trailerEntries)
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is written, because the table needs the byte where "1 0 obj"
        // begins. The two header lines take 15 bytes, so object 1 is at 15.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The counts include the free entry 0: four objects give "0 5" here and /Size 5 in the
    // trailer.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A table entry is exactly 20 bytes, so the zero padding and the space before the line end
    // must stay. Offset 15 becomes 0000000015.
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" + trailerEntries
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray encryptPdf(const QByteArray &pdf, const QString &userPassword, const QString &ownerPassword)
{
    QPDF q;
    q.processMemoryFile("fixture", pdf.constData(), size_t(pdf.size()));
    QPDFWriter w(q);
    w.setOutputMemory();
    // Uses a fixed file identifier in place of one that changes with each run.
    w.setStaticID(true);
    // All permissions are granted and the metadata is encrypted too, so only the passwords
    // restrict the reader.
    w.setR6EncryptionParameters(userPassword.toUtf8().constData(), ownerPassword.toUtf8().constData(), true, true,
                                true, true, true, true, qpdf_r3p_full, true);
    w.write();
    std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(b->getBuffer()), qsizetype(b->getSize()));
}
