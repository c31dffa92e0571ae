/*
 * Holds one table of book formats and answers questions about them from it: names, extensions,
 * media types, size caps, byte tests and readers. The top part wraps parsers and tests in common
 * signatures so that makeTable can store them in its rows. The rest looks rows up by format, name,
 * extension or media type. The table and the lists drawn from it are built on first use and then
 * shared by reference. The order of the rows matters, because a format's value is its index.
 */
#include "features/books/data/book_formats.h"

#include "features/books/data/audio/audio_container_sniffer.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/book_format_sniffer.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/docx_parser.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/mobi_parser.h"
#include "features/books/data/pdf_parser.h"
#include "features/books/data/txt_parser.h"

#include <algorithm>

namespace {

// ---- The readers, each behind the one signature the importer calls ----

// The readers that run as one job on the calling thread, whole.
BookReadResult readEpubNow(const BookReadRequest &request)
{
    return {parseEpubFile(request.path, request.limits, request.isCancelled), std::nullopt};
}

BookReadResult readTxtNow(const BookReadRequest &request)
{
    TxtParseResult txt = parseTxtFile(request.path, request.fallbackTitle, request.limits, request.isCancelled);
    return {std::move(txt.result), txt.encoding};
}

BookReadResult readDocxNow(const BookReadRequest &request)
{
    return {parseDocxFile(request.path, request.fallbackTitle, request.notesTitle, request.limits, request.isCancelled),
            std::nullopt};
}

BookReadResult readMobiNow(const BookReadRequest &request)
{
    return {parseMobiFile(request.path, request.fallbackTitle, request.limits, request.isCancelled), std::nullopt};
}

// Such a reader in a worker thread.
template <BookReadResult (*ReadNow)(const BookReadRequest &)>
QCoro::Task<BookReadResult> readInWorker(BookReadRequest request)
{
    // The request moves into the job, which may outlive this coroutine when the exit ends the
    // wait.
    auto reading = runBookWorker([request = std::move(request)] { return ReadNow(request); });
    co_return co_await reading;
}

// The PDF reader reports its progress on the calling thread, through a relay of its own.
QCoro::Task<BookReadResult> readPdf(BookReadRequest request)
{
    PdfParseHooks hooks;
    hooks.isCancelled = request.isCancelled;
    if (request.onProgress)
        hooks.onProgress = request.onProgress;
    hooks.labelFor = request.sectionLabel;
    auto reading = parsePdfAtPath(request.path, request.fallbackTitle, hooks, request.limits);
    LocalImportResult book = co_await reading;
    co_return BookReadResult{std::move(book), std::nullopt};
}

// ---- The byte tests ----

bool sniffPdf(const BookSniffInput &in) { return in.head.size() >= 4 && in.head.startsWith("%PDF"); }
// The DOCX marker is the main part's name in the central directory at the end of the file.
bool sniffDocx(const BookSniffInput &in) { return in.isZip() && in.zipTail.contains("word/document.xml"); }
// The cheap head test goes first, so that isComicArchive, which works from the path, is called
// just for ZIP files.
bool sniffCbz(const BookSniffInput &in) { return in.isZip() && isComicArchive(in.path); }
// Any other ZIP container is read as an EPUB, which says what is wrong with it.
bool sniffEpub(const BookSniffInput &in) { return in.isZip(); }
bool sniffCbr(const BookSniffInput &in) { return in.head.size() >= 6 && in.head.startsWith("Rar!\x1A\x07"); }
bool sniffMobi(const BookSniffInput &in) { return isMobiHeader(in.head); }
bool sniffM4b(const BookSniffInput &in) { return sniffAudioContainer(in.head) == AudioContainer::mp4; }
bool sniffMp3(const BookSniffInput &in) { return sniffAudioContainer(in.head) == AudioContainer::mp3; }
bool sniffCbt(const BookSniffInput &in) { return isTarHeader(in.head); }
// Plain text has no signature of its own, so this broad test has the highest sniff order, 80.
bool sniffTxt(const BookSniffInput &in) { return looksLikeText(in.head); }

QList<BookFormatExtension> only(const QString &name) { return {{name}}; }

// Rows stand in BookFormat order, which bookFormatSpec needs; the number before each byte test
// sets the order of sniffing independently. A ZIP file meets DOCX (20), then CBZ (21), then EPUB
// (22), which takes any ZIP: tested earlier, EPUB would claim the other two as well.
QList<BookFormatSpec> makeTable()
{
    using Kind = BookFormatKind;
    using L = BookParseLimits;
    // The number leading each group of media types is the rank that bookMediaTypeRank returns. CBZ
    // has two groups, so that the general ZIP types (2) rank apart from the comic types (1). The
    // two flags after an extension say whether it counts for links and for folder scans, in that
    // order.
    return {
        {BookFormat::epub, QStringLiteral("epub"), Kind::text, only(QStringLiteral("epub")),
         {{0, {QStringLiteral("application/epub+zip")}}},
         22, sniffEpub, readInWorker<readEpubNow>, &L::maxEpubFileBytes, false, readEpubNow, true},
        {BookFormat::pdf, QStringLiteral("pdf"), Kind::text, only(QStringLiteral("pdf")),
         {{5, {QStringLiteral("application/pdf")}}},
         10, sniffPdf, readPdf, &L::maxPdfFileBytes, false, nullptr, true},
        {BookFormat::txt, QStringLiteral("txt"), Kind::text, only(QStringLiteral("txt")),
         {{10, {QStringLiteral("text/plain")}}},
         80, sniffTxt, readInWorker<readTxtNow>, &L::maxTextFileBytes, true, readTxtNow},
        {BookFormat::mobi, QStringLiteral("mobi"), Kind::text,
         {{QStringLiteral("mobi")}, {QStringLiteral("prc")}, {QStringLiteral("azw")}, {QStringLiteral("azw3")}},
         {{6,
           {QStringLiteral("application/x-mobipocket-ebook"), QStringLiteral("application/vnd.amazon.ebook"),
            QStringLiteral("application/x-mobi8-ebook")}}},
         40, sniffMobi, readInWorker<readMobiNow>, &L::maxMobiFileBytes, true, readMobiNow, true},
        {BookFormat::docx, QStringLiteral("docx"), Kind::text, only(QStringLiteral("docx")),
         {{7, {QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")}}},
         20, sniffDocx, readInWorker<readDocxNow>, &L::maxDocxFileBytes, true, readDocxNow, true},
        // An audiobook's container: only the book's own extension is scanned in linked folders, and a link to
        // an ".mp4" is taken for a video, not a book.
        {BookFormat::m4b, QStringLiteral("m4b"), Kind::audio,
         {{QStringLiteral("m4b")}, {QStringLiteral("m4a"), true, false}, {QStringLiteral("mp4"), false, false}},
         {{8,
           {QStringLiteral("audio/mp4"), QStringLiteral("audio/x-m4b"), QStringLiteral("audio/m4b"),
            QStringLiteral("audio/x-m4a")}}},
         50, sniffM4b},
        // Music lies in the same folders as books: a linked folder's scan leaves it alone.
        {BookFormat::mp3, QStringLiteral("mp3"), Kind::audio, {{QStringLiteral("mp3"), true, false}},
         {{9, {QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp3")}}},
         51, sniffMp3},
        {BookFormat::cbz, QStringLiteral("cbz"), Kind::comic, only(QStringLiteral("cbz")),
         {{1, {QStringLiteral("application/vnd.comicbook+zip"), QStringLiteral("application/x-cbz")}},
          {2, {QStringLiteral("application/zip"), QStringLiteral("application/x-zip-compressed")}}},
         21, sniffCbz},
        {BookFormat::cbt, QStringLiteral("cbt"), Kind::comic, only(QStringLiteral("cbt")),
         {{4, {QStringLiteral("application/x-cbt"), QStringLiteral("application/x-tar")}}},
         70, sniffCbt},
        {BookFormat::cbr, QStringLiteral("cbr"), Kind::comic, only(QStringLiteral("cbr")),
         {{3,
           {QStringLiteral("application/vnd.comicbook-rar"), QStringLiteral("application/x-cbr"),
            QStringLiteral("application/x-rar-compressed"), QStringLiteral("application/vnd.rar")}}},
         30, sniffCbr},
    };
}

// Collects in table order and, inside a row, in the order its extensions are listed. Nothing
// removes duplicates: an extension given to two rows would appear twice.
template <typename Keep>
QStringList extensionsWhere(Keep keep)
{
    QStringList list;
    for (const BookFormatSpec &spec : bookFormatTable())
        for (const BookFormatExtension &extension : spec.extensions)
            if (keep(spec, extension))
                list += extension.name;
    return list;
}

// Where a media type was found, as pointers into the static table: both are set or both are null.
struct MediaTypeRow
{
    const BookFormatSpec *spec = nullptr;
    const BookMediaTypes *group = nullptr;
};

// The first group that lists the type wins. The whole string has to match, so "text/plain;
// charset=utf-8" finds nothing: callers pass the bare type in lower case.
MediaTypeRow mediaTypeRow(const QString &type)
{
    for (const BookFormatSpec &spec : bookFormatTable())
        for (const BookMediaTypes &group : spec.mediaTypes)
            if (group.types.contains(type))
                return {&spec, &group};
    return {};
}

} // namespace

const QList<BookFormatSpec> &bookFormatTable()
{
    // Built once and then left in place, which the row pointers kept by the sniffer and by
    // mediaTypeRow rely on.
    static const QList<BookFormatSpec> table = makeTable();
    return table;
}

// The format's value is the row index: epub reads row 0, pdf row 1. A row put in another place
// would hand out the wrong spec without an error.
const BookFormatSpec &bookFormatSpec(BookFormat format)
{
    // Rows are in BookFormat order.
    return bookFormatTable().at(static_cast<qsizetype>(format));
}

// Extensions without a row: bookFormatOfFileName gives none for "a.cb7", while
// importableBookExtensions and linkedBookExtensions still list it.
const QStringList &refusedBookExtensions()
{
    static const QStringList list{QStringLiteral("cb7")};
    return list;
}

QString bookFormatName(BookFormat format) { return bookFormatSpec(format).name; }

QString bookFormatText(BookFormat format) { return QStringLiteral("BookFormat.") + bookFormatName(format); }

// Matches the row's name exactly: "EPUB" gives none, and so does "azw3", which is an extension of
// mobi and not a name.
std::optional<BookFormat> bookFormatFromName(const QString &name)
{
    for (const BookFormatSpec &spec : bookFormatTable())
        if (spec.name == name)
            return spec.format;
    return std::nullopt;
}

std::optional<BookFormat> bookFormatOfFileName(const QString &fileName)
{
    // The last dot decides and case is ignored: "a.b.CBZ" is cbz. A name without a dot or ending
    // in one has no format, while ".epub" counts as epub.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot == fileName.size() - 1)
        return std::nullopt;
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const BookFormatSpec &spec : bookFormatTable())
        for (const BookFormatExtension &e : spec.extensions)
            if (e.name == extension)
                return spec.format;
    return std::nullopt;
}

qint64 bookFormatFileCap(const BookParseLimits &limits, BookFormat format)
{
    const BookFormatSpec &spec = bookFormatSpec(format);
    // maxFileBytes is a pointer to a member of BookParseLimits: the row picks the field and
    // `limits` brings the value. 0 reports a row without a cap, not a cap of zero bytes.
    return spec.maxFileBytes ? limits.*spec.maxFileBytes : 0;
}

QString bookFormatLabel(BookFormat format) { return bookFormatName(format).toUpper(); }

QStringList bookFormatExtensions(BookFormat format)
{
    QStringList list;
    for (const BookFormatExtension &extension : bookFormatSpec(format).extensions)
        list += extension.name;
    return list;
}

bool bookFormatIsAudio(BookFormat format) { return bookFormatSpec(format).kind == BookFormatKind::audio; }

bool bookFormatIsComic(BookFormat format) { return bookFormatSpec(format).kind == BookFormatKind::comic; }

bool bookFormatIsAudioName(const QString &name)
{
    const std::optional<BookFormat> format = bookFormatFromName(name);
    return format && bookFormatIsAudio(*format);
}

const QStringList &bookFormatExtensionList()
{
    static const QStringList list = extensionsWhere([](const BookFormatSpec &, const BookFormatExtension &) {
        return true;
    });
    return list;
}

const QStringList &folderSyncExtensionList()
{
    // Leaves out m4a, mp4 and mp3, whose rows turn the scan flag off, and cb7, which has no row.
    static const QStringList list = extensionsWhere([](const BookFormatSpec &, const BookFormatExtension &e) {
        return e.scanned;
    });
    return list;
}

const QStringList &importableBookExtensions()
{
    static const QStringList list = bookFormatExtensionList() + refusedBookExtensions();
    return list;
}

const QStringList &linkedBookExtensions()
{
    // Drops mp4 but keeps m4a and mp3, which are linked though not scanned.
    static const QStringList list = extensionsWhere([](const BookFormatSpec &, const BookFormatExtension &e) {
        return e.linked;
    }) + refusedBookExtensions();
    return list;
}

const QStringList &audioBookExtensions()
{
    // Chosen by the row's kind and not by the flags, so mp4 is included: m4b, m4a, mp4, mp3.
    static const QStringList list = extensionsWhere([](const BookFormatSpec &spec, const BookFormatExtension &) {
        return spec.kind == BookFormatKind::audio;
    });
    return list;
}

std::optional<int> bookMediaTypeRank(const QString &type)
{
    const MediaTypeRow row = mediaTypeRow(type);
    // The group pointer is tested because 0 is a real rank, that of the EPUB type.
    // "application/zip" gives 2 and "application/x-cbz" gives 1, though both belong to cbz.
    return row.group ? std::optional<int>(row.group->rank) : std::nullopt;
}

std::optional<BookFormat> bookFormatOfMediaType(const QString &type)
{
    const MediaTypeRow row = mediaTypeRow(type);
    return row.spec ? std::optional<BookFormat>(row.spec->format) : std::nullopt;
}

// Takes the largest cap in this set of limits over the rows that have one; a file above it exceeds
// the cap of each such format. Without a capped row the result is 0.
qint64 BookParseLimits::maxAnyFileBytes() const
{
    qint64 most = 0;
    for (const BookFormatSpec &spec : bookFormatTable())
        if (spec.maxFileBytes)
            most = std::max(most, this->*spec.maxFileBytes);
    return most;
}
