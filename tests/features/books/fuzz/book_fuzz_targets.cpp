/*
 * Feeds one block of raw bytes to each book reader and turns broken promises into something a
 * driver can see. Most targets call the reader and discard the result, so what counts is whether
 * the call returns. The parser targets run through typedErrorsOnly, which absorbs BookParseError
 * and lets other exceptions escape. The comic manifest target aborts and the audio.json target
 * throws when their own checks on the result fail. The table in bookFuzzTargets ties names to
 * functions, and both the fuzzing entry point and the corpus replay reach the targets through it.
 */
#include "book_fuzz_targets.h"

#include "features/books/data/audio/audio_container_sniffer.h"
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/audio/mp4_chapters.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/comic/comic_info.h"
#include "features/books/data/comic/comic_manifest.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/docx_parser.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/html_to_plain.h"
#include "features/books/data/mobi_parser.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/pdf_parser.h"
#include "features/books/data/pdf_text_layout.h"
#include "features/books/data/text_decoding.h"
#include "features/books/data/txt_parser.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

// Small caps keep a fuzzing run's memory low; the logic past a cap is the same as with the defaults.
BookParseLimits fuzzLimits()
{
    BookParseLimits l;
    l.maxZipEntryBytes = 8 << 20;
    l.maxZipTotalBytes = 32 << 20;
    return l;
}

// The bytes as a file in `dir`; none when it cannot be written.
std::optional<QString> writeInto(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // A short write counts as a failure like a refused open. On success f is destroyed by the
    // return, which flushes and closes it, so the caller can open the path and find all the bytes.
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return std::nullopt;
    return path;
}

// Absorbs BookParseError and its subclasses, the refusal a parser may give for bad input. Catching
// a wider type here would hide the very exceptions the targets exist to expose.
template <class Fn>
void typedErrorsOnly(Fn fn)
{
    try {
        fn();
    } catch (const BookParseError &) {
    }
}

void sniffAndDecode(const QByteArray &bytes)
{
    // Static, so one directory and one file serve the whole run instead of a new directory for
    // each input; every call overwrites the previous bytes.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sniff"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return;
    // The sniffer opens the file by path while f is still in scope. Without this close, bytes held
    // in QFile's buffer would not be on disk yet and the sniffer could see a shorter file.
    f.close();
    sniffBookFormat(path);
    looksLikeText(bytes);
    looksLikeHtml(bytes);
    isMobiHeader(bytes);
    const DecodedText decoded = decodeText(bytes);
    normalizeNfc(decoded.text);
}

void htmlPlain(const QByteArray &bytes)
{
    const QString html = decodeUtf8Lenient(bytes);
    // The resolver refuses an empty href and otherwise puts the folder in front: "n.xhtml#n1"
    // becomes "OEBPS/n.xhtml#n1". It does not check that such a document exists, so links of any
    // shape get through to the converter.
    HtmlLinkScope scope{QStringLiteral("OEBPS/ch.xhtml"), [](const QString &href) -> std::optional<QString> {
                            if (href.isEmpty())
                                return std::nullopt;
                            return QStringLiteral("OEBPS/") + href;
                        }};
    // The marker number is just the length of the source, so "p.png" yields navImageMarker(5).
    // That gives varied markers without any picture being present, and navTextBlock then has to
    // read them back.
    const QString marked = htmlToPlain(html, [](const QString &src) -> std::optional<QString> {
        return src.isEmpty() ? std::nullopt : std::optional<QString>(navImageMarker(int(src.size())));
    }, &scope);
    navTextBlock(marked);
    // The same markup again with neither image callback nor link scope, which covers the
    // converter's defaults.
    htmlToPlain(html);
    imageSourcesOf(html);
    decodeHtmlEntities(html);
}

void epub(const QByteArray &bytes)
{
    typedErrorsOnly([&] { parseEpubBytes(bytes, fuzzLimits()); });
}

void mobi(const QByteArray &bytes)
{
    typedErrorsOnly([&] { parseMobiBytes(bytes, QStringLiteral("fallback")); });
}

void docx(const QByteArray &bytes)
{
    typedErrorsOnly([&] { parseDocxBytes(bytes, QStringLiteral("fallback"), QStringLiteral("Notes"), fuzzLimits()); });
}

void txt(const QByteArray &bytes)
{
    typedErrorsOnly([&] { parseTxtString(decodeText(bytes).text, QStringLiteral("fallback")); });
}

// Pages separated by form feeds; the first line of each page that starts with "#" names outline entries
// ("#<page> <depth> <title>") and links ("@<start> <end> <page>") of that page.
void pdfLayout(const QByteArray &bytes)
{
    // Two parallel page lists are built: plain holds the bare lines and linked holds the lines
    // with the page's links worked in. The outline gathers entries from the whole document, while
    // links starts empty for each page.
    const QString text = decodeUtf8Lenient(bytes);
    PdfPages plain, linked;
    QList<PdfOutlineEntry> outline;
    for (const QString &pageText : text.split(u'\f')) {
        QList<PdfTextLink> links;
        for (const QString &line : pageText.split(u'\n')) {
            const QStringList f = line.split(u' ');
            // "#1 1 Two" gives the title "Two", page 1 and depth 1; "@0 9 1" gives a link from 0
            // to 9 aimed at "pdf#p1". Text that is no number reads as 0, and % keeps the sign, so
            // "#-70" yields page -6 and negative indexes are covered too.
            if (line.startsWith(u'#') && f.size() >= 3)
                outline.append({f.mid(2).join(u' '), f[0].mid(1).toInt() % 64, f[1].toInt() % 8});
            else if (line.startsWith(u'@') && f.size() >= 3)
                links.append({f[0].mid(1).toInt(), f[1].toInt(), QStringLiteral("pdf#p") + f[2]});
        }
        plain.append(pdfPageLines(pageText));
        linked.append(pdfPageLinesWithLinks(pageText, links));
    }
    // Furniture is detected on the plain pages, before link marks could make repeated lines
    // differ, and then removed from the linked pages. Anchoring follows the stripping, and both
    // ways of sectioning work on that same result.
    looksLikeScannedPdf(plain);
    const QSet<QString> furniture = detectPdfPageFurniture(plain);
    for (QStringList &page : linked)
        page = stripPdfPageFurniture(page, furniture);
    for (const QString &line : plain.value(0))
        isPdfPageNumberLine(line);
    anchorPdfPages(linked, outline);
    for (const SectionText &s : sectionsFromPdfOutline(linked, outline))
        navTextBlock(joinMarkedParagraphs(s.paragraphs));
    for (const SectionText &s : autoSplitPdfPages(linked, [](int i) { return QString::number(i); }))
        navTextBlock(joinMarkedParagraphs(s.paragraphs));
}

void pdf(const QByteArray &bytes)
{
    typedErrorsOnly([&] { parsePdfBytes(bytes, QStringLiteral("fallback")); });
}

// One archive of any branch (the sniff picks it), parsed into a fresh pages folder; the seeds give each branch a
// corpus of its own.
void comicArchive(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const std::optional<QString> written = writeInto(dir, QStringLiteral("comic"), bytes);
    if (!written)
        return;
    const QString &path = *written;
    BookParseLimits limits;
    limits.maxComicTotalBytes = 32 << 20;
    limits.minFreeDiskBytes = 0;
    // Parsed without a password and then with "pw", the one the locked CBZ seed is built with.
    // Each run has its own typed-error guard and its own output folder, so a refusal in the first
    // does not skip the second, nor can its pages be mistaken for the second's.
    typedErrorsOnly([&] { parseComicAtPath(path, QStringLiteral("fallback"), std::nullopt, dir.filePath("pages"), limits); });
    typedErrorsOnly([&] { parseComicAtPath(path, QStringLiteral("fallback"), QStringLiteral("pw"), dir.filePath("p2"), limits); });
    isComicArchive(path);
}

void comicInfo(const QByteArray &bytes)
{
    if (const std::optional<ComicInfo> info = parseComicInfo(QString::fromUtf8(bytes)))
        info->displayTitle();
}

// comic.json as a restore or a hand edit may leave it: a wrong kind of value is the typed refusal; whatever is
// read back is written and read again unchanged, and its look-ups stay in range.
void comicManifest(const QByteArray &bytes)
{
    // Malformed JSON gives a null document, which is not an object, so it ends here as an ordinary
    // outcome.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return;
    std::optional<ComicManifest> manifest;
    try {
        manifest = ComicManifest::fromJson(doc.object());
    } catch (const ComicManifestError &) {
        return;
    }
    if (!manifest)
        return;
    // Runs one step past both ends: a manifest of two pages is asked about -1, 0, 1 and 2.
    for (int page = -1; page <= manifest->pages.size(); ++page) {
        const double aspect = manifest->aspectOf(page);
        // Written as a negation so that NaN fails as well; the second test catches infinity.
        // Aborting ends the process, which neither driver can overlook.
        if (!(aspect > 0) || !std::isfinite(aspect))
            std::abort();
        if (const std::optional<ComicChapterMark> chapter = manifest->chapterAt(page); chapter && chapter->start > page)
            std::abort();
    }
    // The second read stands outside the try, so a ComicManifestError for the manifest's own
    // output escapes as a failure. An empty optional also compares unequal and aborts.
    if (ComicManifest::fromJson(manifest->toJson()) != manifest)
        std::abort();
}

void audioSniff(const QByteArray &bytes) { sniffAudioContainer(bytes); }

// The box walk over a movie box's body, the Nero atom reader, and the file-level search for the movie box.
void mp4Boxes(const QByteArray &bytes)
{
    mp4ChapterSourcesOfMovie(bytes);
    parseChpl(bytes);
    QTemporaryDir dir;
    if (const std::optional<QString> path = writeInto(dir, QStringLiteral("b.m4b"), bytes))
        readMp4ChapterSources(*path);
}

// A readable audio.json writes back to what it read.
void audioJson(const QByteArray &bytes)
{
    // Bytes that are not a JSON object become an empty object, so they too go through
    // parseAudioInfo. The comparison below covers parts and chapters, not the remaining fields.
    if (const std::optional<AudioInfo> info = parseAudioInfo(QJsonDocument::fromJson(bytes).object())) {
        const std::optional<AudioInfo> again = parseAudioInfo(audioInfoJson(*info));
        if (!again || again->parts != info->parts || again->chapters != info->chapters)
            throw std::logic_error("audio.json does not survive a round trip");
    }
}

}  // namespace

const QList<BookFuzzTarget> &bookFuzzTargets()
{
    // Built once and kept for the life of the process, so pointers handed out by
    // findBookFuzzTarget stay valid. The three comic names share one function but have separate
    // corpora. The replay test fails for a name whose corpus directory is empty, so a new row
    // needs seeds as well.
    static const QList<BookFuzzTarget> targets{
        {"sniff_decode", sniffAndDecode}, {"html_to_plain", htmlPlain}, {"epub", epub},
        {"mobi", mobi},                   {"docx", docx},               {"txt", txt},
        {"pdf_layout", pdfLayout},        {"pdf", pdf},
        {"comic_zip", comicArchive},      {"comic_tar", comicArchive},  {"comic_rar", comicArchive},
        {"comic_info", comicInfo},        {"comic_manifest", comicManifest},
        {"audio_sniff", audioSniff},      {"mp4_boxes", mp4Boxes},      {"audio_json", audioJson},
    };
    return targets;
}

const BookFuzzTarget *findBookFuzzTarget(const char *name)
{
    // Compares the text of the names, so name must not be null. A null result means no such
    // target, on which the libFuzzer entry aborts.
    for (const BookFuzzTarget &t : bookFuzzTargets())
        if (std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}
