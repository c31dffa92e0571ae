#pragma once

// Builders of small book files for the reader tests: ZIP containers (EPUB, DOCX), Palm databases with
// PalmDOC compression, legacy-encoded text and PDFs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>
#include <utility>

// Readable test failures for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

void writeFile(const QString &path, const QByteArray &bytes);
// A file in a directory that lives as long as the test program.
QString writeTemp(const QByteArray &bytes, const QString &suffix = QString());

// A ZIP archive of the entries in order (deflated unless `stored`).
QByteArray buildZip(const QList<std::pair<QString, QByteArray>> &entries, bool stored = false);
// Closes an archive written into the in-memory source `out` (kept) and gives its bytes.
struct zip;
struct zip_source;
QByteArray closeZipToBytes(zip *z, zip_source *out);

// Text in a legacy encoding through ICU ("Shift_JIS", "EUC-KR", "GBK", "windows-1258", ...).
QByteArray encodeAs(const char *encoding, const QString &text);

// A small EPUB: container, package document (in `opfDir`), the documents in spine order, an optional
// navigation document and any extra files (pictures ...).
struct EpubDoc
{
    QString id, href, body;  // body: the XHTML body content
};

struct EpubFixture
{
    QString title = "A Book", author = "An Author";
    QString opfDir = "OEBPS";
    QList<EpubDoc> docs;
    QString navBody;                                        // nav.xhtml body when not empty
    QStringList extraManifest;                              // raw <item .../> elements
    QString extraMetadata;                                  // raw elements inside <metadata>
    QList<std::pair<QString, QByteArray>> extraFiles;       // archive path → bytes
    QByteArray build() const;
};

QString xhtml(const QString &body);
// A PNG header of the given size (enough for size sniffing).
QByteArray pngBytes(int width, int height);

// PalmDOC (LZ77) compression: literals, back-references of 3 to 10 bytes, space-plus-letter bytes.
QByteArray palmDocCompress(const QByteArray &input);

struct MobiFixture
{
    quint16 compression = 2;
    quint16 encryption = 0;
    bool mobiHeader = true;
    quint32 encoding = 65001;
    QString fullName = "Full Name";
    QList<std::pair<quint32, QByteArray>> exth;  // type, payload
    quint16 extraFlags = 0;
    QByteArray text;                              // the book's HTML bytes, split into 4096-byte records
    QByteArray trailing;                          // appended to every text record (extra data)
    QList<QByteArray> images;                     // records after the text
    QByteArray build() const;
};

// A small Word document: the body's paragraph XML (the "w:" and "r:" prefixes are declared), optional core
// properties, relationships (raw <Relationship .../> elements), note parts and extra package files.
struct DocxFixture
{
    QString body;
    QString title, creator;          // core properties written when either is set
    QStringList relationships;       // raw Relationship elements
    QString footnotes, endnotes;     // raw note elements; the part is written when not empty
    QList<std::pair<QString, QByteArray>> extraFiles;
    QByteArray build() const;
};
// One paragraph: an optional style id and its runs' inner XML.
QString docxPara(const QString &runs, const QString &style = QString());
QString docxRun(const QString &text);

// A PDF from QPdfWriter: one page per entry, each line drawn in order (a long line is not wrapped).
QByteArray buildQtPdf(const QList<QStringList> &pages, const QString &title = QString(),
                      const QString &author = QString(), double pageWidthPt = 595, double pageHeightPt = 842);

// A hand-written PDF in Courier 12 pt (7.2 pt per character): line i of a page has its baseline at
// y = 720 - 14 * i and starts at x = 72, so a character's box is known to the point.
struct PdfFixtureLink
{
    int line = 0, firstChar = 0, chars = 1;  // the rectangle covers these characters of the line
    int lines = 1;                           // and this many lines from `line` on
    int destPage = -1;                       // zero-based; a page past the last gives a dangling reference
    QString uri;                             // used when destPage < 0
    bool named = false;                      // the destination goes through a named destination
    bool action = false;                     // a GoTo action instead of /Dest
};
struct PdfFixtureOutline
{
    QString title;
    int page = -1;  // zero-based; -1 for an entry without a destination
    int depth = 0;
};
struct PdfFixture
{
    QList<QStringList> pages;
    QList<QList<PdfFixtureLink>> links;  // per page
    QList<PdfFixtureOutline> outline;
    QString title, author;               // the information dictionary
    double width = 612, height = 792;
    QByteArray build() const;
};
// A PDF file of the given objects (object 1 is the catalogue), with its cross-reference table; the trailer
// gets `trailerEntries` after /Root.
QByteArray pdfFromObjects(const QList<QByteArray> &objects, const QByteArray &trailerEntries = {});
// The PDF encrypted with AES-256 (qpdf); an empty user password opens without asking.
QByteArray encryptPdf(const QByteArray &pdf, const QString &userPassword, const QString &ownerPassword);
// Character box of a fixture line: x of a character's left edge and the baseline.
inline double pdfFixtureX(int ch) { return 72 + 7.2 * ch; }
inline double pdfFixtureBaseline(int line) { return 720 - 14 * line; }
