/*
 * Builds an EPUB as a zip archive with libzip. writeEpub() makes one pass over the chapters,
 * adding each page while it collects the manifest, spine and contents entries, which is why the
 * documents that hold those lists are added last. Archive queues the entries and keeps their bytes
 * in memory until commit() writes the file; without a successful commit its destructor removes the
 * file. Text from the book is escaped on its way into markup. Failures leave as EpubWriteError,
 * whose kind tells a full disk and a cancel from other errors.
 */
#include "features/downloads/data/epub_writer.h"

#include <QFile>
#include <QStringEncoder>
#include <QStringTokenizer>
#include <QUuid>
#include <cerrno>
#include <deque>
#include <zip.h>

namespace {

// Whether a UTF-16 unit goes into XML text as it is: not markup, not a control character other than tab and
// line breaks, not a surrogate (pairs are looked at whole), not U+FFFE/U+FFFF.
bool xmlPlain(char16_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    // Quotes count as markup too, because the same escaping serves attribute values such as alt
    // and lang.
    if (c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'')
        return false;
    return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

qsizetype xmlPlainPrefix(QStringView text)
{
    // The result equals text.size() when nothing in the text needs escaping or dropping.
    qsizetype i = 0;
    while (i < text.size() && xmlPlain(text[i].unicode()))
        ++i;
    return i;
}

// Walks `text` once: runs that go in as they are to `plain`, markup as entities to `entity`. A surrogate pair
// is kept whole; a lone surrogate, a control character and U+FFFE/U+FFFF are dropped.
template <class Plain, class Entity>
void escapeXmlText(QStringView text, Plain &&plain, Entity &&entity)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        // For "a<b" the walk hands over the run "a", then the entity, then the run "b". Between
        // two markup characters in a row the run is empty and is not handed over.
        const qsizetype start = i;
        while (i < size && xmlPlain(text[i].unicode()))
            ++i;
        if (i > start)
            plain(text.sliced(start, i - start));
        if (i == size)
            break;
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'&':
            entity(QLatin1String("&amp;"));
            break;
        case u'<':
            entity(QLatin1String("&lt;"));
            break;
        case u'>':
            entity(QLatin1String("&gt;"));
            break;
        case u'"':
            entity(QLatin1String("&quot;"));
            break;
        case u'\'':
            entity(QLatin1String("&#39;"));
            break;
        default:
            // Both halves go out in one call, so an encoder sees the pair whole. The extra step
            // passes the low half, the one after the switch the high half. A high half at the very
            // end fails the bound check and is dropped.
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                plain(text.sliced(i, 2));
                ++i;
            }
            break;
        }
        ++i;
    }
}

} // namespace

namespace {

// Fixed namespace of the identifiers this application gives its books.
const QUuid kBookNamespace(QStringLiteral("6f3c2a4e-8b1d-5e7a-9c0f-2d4b6a8e1f3c"));

// The chapter's XHTML written straight as UTF-8: the text is walked once, line by line, with no list of lines,
// no trimmed copies and no second copy of the whole chapter for the encoding.
QByteArray xhtmlChapter(const EpubChapter &chapter, const QString &language)
{
    QByteArray out;
    // A first guess that spares most regrowth for mainly ASCII text: 1000 units reserve 1000 + 250
    // + 512 = 1762 bytes. Text that needs more bytes a unit makes the buffer grow.
    out.reserve(chapter.text.size() + chapter.text.size() / 4 + 512);
    QStringEncoder utf8(QStringEncoder::Utf8);
    const auto plain = [&](QStringView run) {
        // The end is kept as an offset because resize() may move the buffer. Room for the worst
        // case is made first, then truncate() cuts the array back to what the encoder wrote.
        const qsizetype at = out.size();
        out.resize(at + utf8.requiredSpace(run.size()));
        char *end = utf8.appendToBuffer(out.data() + at, run);
        out.truncate(end - out.constData());
    };
    const auto entity = [&](QLatin1String text) { out.append(text.data(), text.size()); };
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
                          "xml:lang=\"%1\" lang=\"%1\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>")
               .arg(epubXmlText(language))
               .toUtf8();
    // Encoded once and used for both the page title and the heading. It is appended as bytes after
    // the arg() call, so a percent sign in a title is not taken for a marker.
    const QByteArray title = epubXmlText(chapter.title).toUtf8();
    out += title;
    out += "</title>\n</head>\n<body>\n<section epub:type=\"chapter\">\n<h2>";
    out += title;
    out += "</h2>\n";
    // Each line with text becomes a paragraph and blank lines disappear. Trimming also takes off
    // the carriage return of a CRLF ending: "a\r\n\r\n  b" gives two paragraphs, "a" and "b". The
    // views point into chapter.text, so nothing is copied.
    for (const QStringView line : QStringView(chapter.text).tokenize(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        out += "<p>";
        escapeXmlText(trimmed, plain, entity);
        out += "</p>\n";
    }
    out += "</section>\n</body>\n</html>\n";
    return out;
}

QString chapterFile(int n)
{
    // Zeros pad the number to five digits: 7 gives chapter-00007.xhtml. Five is a minimum width,
    // so larger numbers stay distinct.
    return QStringLiteral("chapter-%1.xhtml").arg(n, 5, 10, QLatin1Char('0'));
}

QString coverExtension(const QString &mediaType)
{
    if (mediaType == QLatin1String("image/png"))
        return QStringLiteral("png");
    if (mediaType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    if (mediaType == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    // JPEG is the one remaining type that sniffImageMediaType() reports.
    return QStringLiteral("jpg");
}

// The archive being written; the file is removed unless commit() succeeded.
class Archive
{
public:
    explicit Archive(const QString &path) : m_path(path)
    {
        int error = 0;
        // ZIP_CREATE accepts a missing file and ZIP_TRUNCATE ignores what an existing one holds.
        // Entries added later are only queued; libzip writes them in zip_close().
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_zip) {
            zip_error_t detail;
            zip_error_init_with_code(&detail, error);
            const int sys = zip_error_code_system(&detail);
            // The message belongs to detail, so it is copied before zip_error_fini() frees it.
            const std::string text = zip_error_strerror(&detail);
            zip_error_fini(&detail);
            throw EpubWriteError(sys == ENOSPC ? EpubWriteErrorKind::diskFull : EpubWriteErrorKind::io, text);
        }
    }
    ~Archive()
    {
        // zip_discard() drops the archive without writing the queued entries. m_buffers is
        // destroyed only after this body, so the bytes outlive the archive that points to them.
        if (m_zip)
            zip_discard(m_zip);
        if (!m_committed)
            QFile::remove(m_path);
    }

    void add(const QString &name, QByteArray bytes, bool store)
    {
        // zip_source_buffer() keeps the pointer and copies nothing, and the bytes are read as late
        // as zip_close(). They must therefore stay in m_buffers until then, which means the whole
        // book is held in memory. The final 0 tells libzip not to free them.
        m_buffers.push_back(std::move(bytes));
        const QByteArray &kept = m_buffers.back();
        zip_source_t *source = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
        if (!source)
            fail();
        const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // zip_file_add() takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            fail();
        }
        // Level 6 is for deflated entries. The callers store the mimetype entry and the cover,
        // whose image formats are compressed already.
        if (zip_set_file_compression(m_zip, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 6) != 0)
            fail();
    }

    void commit()
    {
        // After a failed zip_close() the archive is still open: fail() reads its error from m_zip,
        // and the destructor then discards it. That is why m_zip is cleared only on success;
        // clearing it also keeps the destructor from discarding a closed archive.
        if (zip_close(m_zip) != 0)
            fail();
        m_zip = nullptr;
        m_committed = true;
    }

private:
    [[noreturn]] void fail()
    {
        // Needs m_zip to be open, since the error is read from it. ENOSPC becomes diskFull and the
        // rest io.
        zip_error_t *error = zip_get_error(m_zip);
        const int sys = zip_error_code_system(error);
        throw EpubWriteError(sys == ENOSPC ? EpubWriteErrorKind::diskFull : EpubWriteErrorKind::io, zip_error_strerror(error));
    }

    QString m_path;
    zip_t *m_zip = nullptr;
    bool m_committed = false;
    // A deque leaves its elements in place when one is added at the end, so earlier entries are
    // not moved while libzip points into them.
    std::deque<QByteArray> m_buffers;
};

} // namespace

QString epubIdentifierFor(const QString &novelKey)
{
    // A version 5 UUID is computed from the namespace and the key, so exporting a novel again
    // gives the same identifier. A change to the namespace would change the identifier of every
    // book.
    return QStringLiteral("urn:uuid:") + QUuid::createUuidV5(kBookNamespace, novelKey).toString(QUuid::WithoutBraces);
}

QString epubFileNameFor(const QString &title)
{
    QString name;
    for (const QChar c : title) {
        // Characters that file systems refuse become spaces and do not just vanish, so "A/B" turns
        // into "A B" and not "AB".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('*')
            || c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('|') || c.category() == QChar::Other_Control)
            name += QLatin1Char(' ');
        else
            name += c;
    }
    // simplified() trims the name and joins runs of whitespace. Words made only of dots then go:
    // "a/../b" is "a .. b" by now and becomes "a b".
    QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.removeIf([](const QString &word) { return word.count(QLatin1Char('.')) == word.size(); });
    name = words.join(QLatin1Char(' '));
    // One pass is not enough: four dots become two, and only the next pass makes them one.
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("."));
    // A leading dot would hide the file on Unix systems.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    // The limit is for the name without its extension. The cut can fall right after a space, so
    // the name is trimmed again.
    if (name.size() > 80)
        name = name.left(80).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("book");
    return name + QStringLiteral(".epub");
}

QString epubXmlText(const QString &text)
{
    // Text with nothing to escape is returned as it is, sharing its data with the argument.
    if (xmlPlainPrefix(text) == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 32);
    escapeXmlText(text, [&out](QStringView run) { out.append(run); }, [&out](QLatin1String entity) { out.append(entity); });
    return out;
}

std::optional<QString> sniffImageMediaType(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // RIFF also holds other formats, such as WAV audio, so the form name in bytes 8 to 11 is
    // compared as well; the four bytes before it are a length.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return std::nullopt;
}

void writeEpub(const EpubBook &book, const QString &path, const std::function<bool(int, int)> &progress)
{
    // Declared first, so that an exception from any step below, a cancel included, passes through
    // its destructor and no partial file stays.
    Archive archive(path);
    // EPUB requires this entry to be the first in the archive and uncompressed, so no other add()
    // may come before it.
    archive.add(QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip"), true);
    archive.add(QStringLiteral("META-INF/container.xml"),
                QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                                  "<rootfiles>\n<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
                                  "</rootfiles>\n</container>\n"),
                false);

    const QString identifier = epubIdentifierFor(book.novelKey);
    // A blank title falls back to the novel key, so the book has a title as long as the key is not
    // empty.
    const QString title = epubXmlText(book.title.trimmed().isEmpty() ? book.novelKey : book.title);
    const QString language = epubXmlText(book.language.isEmpty() ? QStringLiteral("en") : book.language);
    // The time is turned to UTC here because the format used for the package document ends in a
    // literal Z.
    const QDateTime modified = (book.modified.isValid() ? book.modified : QDateTime::currentDateTimeUtc()).toUTC();

    std::optional<QString> coverType;
    // Bytes with an unknown signature leave coverType empty. The cover steps below depend on
    // coverType and not on book.cover, so such a book is written without a cover.
    if (book.cover)
        coverType = sniffImageMediaType(*book.cover);

    const int total = int(book.chapters.size());
    QString manifest;
    QString spine;
    QString navList;
    QString ncxPoints;
    if (coverType) {
        const QString coverName = QStringLiteral("cover.") + coverExtension(*coverType);
        archive.add(QStringLiteral("OEBPS/") + coverName, *book.cover, true);
        manifest += QStringLiteral("<item id=\"cover-image\" href=\"%1\" media-type=\"%2\" properties=\"cover-image\"/>\n")
                        .arg(coverName, *coverType);
        // The values go into one arg() call, which fills the markers in a single pass: a title
        // that contains "%3" stays as written, while chained calls would replace it.
        archive.add(QStringLiteral("OEBPS/cover.xhtml"),
                    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                                   "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"%1\" lang=\"%1\">\n<head>\n"
                                   "<meta charset=\"UTF-8\"/>\n<title>%2</title>\n</head>\n<body>\n"
                                   "<div><img src=\"%3\" alt=\"%2\"/></div>\n</body>\n</html>\n")
                        .arg(language, title, coverName)
                        .toUtf8(),
                    false);
        manifest += QStringLiteral("<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n");
        // Marks the cover page as outside the main reading order.
        spine += QStringLiteral("<itemref idref=\"cover\" linear=\"no\"/>\n");
    }
    for (int n = 0; n < total; ++n) {
        const EpubChapter &chapter = book.chapters.at(n);
        // Names follow the position in the book and not chapter.idx, so gaps close up: chapters
        // with idx 4 and 9 become chapter-00001 and chapter-00002.
        const QString file = chapterFile(n + 1);
        // An XML id cannot begin with a digit, hence the letter in front.
        const QString id = QStringLiteral("c%1").arg(n + 1);
        archive.add(QStringLiteral("OEBPS/") + file, xhtmlChapter(chapter, language), false);
        manifest += QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n").arg(id, file);
        spine += QStringLiteral("<itemref idref=\"%1\"/>\n").arg(id);
        const QString chapterTitle = epubXmlText(chapter.title);
        navList += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(file, chapterTitle);
        ncxPoints += QStringLiteral("<navPoint id=\"np%1\" playOrder=\"%1\"><navLabel><text>%2</text></navLabel>"
                                    "<content src=\"%3\"/></navPoint>\n")
                         .arg(QString::number(n + 1), chapterTitle, file);
        // Called once the chapter is queued, so the count runs from 1 to total and reaches total
        // before anything is written to disk. An empty function means no progress and no
        // cancelling.
        if (progress && !progress(n + 1, total))
            throw EpubWriteError(EpubWriteErrorKind::cancelled, "cancelled");
    }

    archive.add(QStringLiteral("OEBPS/nav.xhtml"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                               "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
                               "xml:lang=\"%1\" lang=\"%1\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>%2</title>\n</head>\n"
                               "<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>%2</h1>\n<ol>\n%3</ol>\n</nav>\n</body>\n</html>\n")
                    .arg(language, title, navList)
                    .toUtf8(),
                false);
    // Repeats the contents for readers that know only EPUB 2. Its dtb:uid has to match the
    // identifier in the package document.
    archive.add(QStringLiteral("OEBPS/toc.ncx"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n<head>\n"
                               "<meta name=\"dtb:uid\" content=\"%1\"/>\n<meta name=\"dtb:depth\" content=\"1\"/>\n"
                               "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
                               "</head>\n<docTitle><text>%2</text></docTitle>\n<navMap>\n%3</navMap>\n</ncx>\n")
                    .arg(identifier, title, ncxPoints)
                    .toUtf8(),
                false);
    manifest += QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
                               "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n");
    // A blank author leaves the element out, so no empty creator is written.
    const QString author = book.author.trimmed().isEmpty()
        ? QString()
        : QStringLiteral("<dc:creator id=\"author\">%1</dc:creator>\n").arg(epubXmlText(book.author.trimmed()));
    // The EPUB 2 way to name the cover, beside the cover-image property that EPUB 3 readers look
    // for in the manifest.
    const QString coverMeta = coverType ? QStringLiteral("<meta name=\"cover\" content=\"cover-image\"/>\n") : QString();
    archive.add(QStringLiteral("OEBPS/content.opf"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\" "
                               "xml:lang=\"%1\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                               "<dc:identifier id=\"book-id\">%2</dc:identifier>\n<dc:title>%3</dc:title>\n%4"
                               "<dc:language>%1</dc:language>\n<meta property=\"dcterms:modified\">%5</meta>\n%6"
                               "</metadata>\n<manifest>\n%7</manifest>\n<spine toc=\"ncx\">\n%8</spine>\n</package>\n")
                    .arg(language, identifier, title, author, modified.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
                         coverMeta, manifest, spine)
                    .toUtf8(),
                false);
    // The file is written in this call, so a full disk usually shows up here and not in the add()
    // calls.
    archive.commit();
}
