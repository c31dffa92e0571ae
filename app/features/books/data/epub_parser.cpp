/*
 * Turns the bytes of an EPUB archive into the parsed-book model: titled sections of text and
 * picture blocks, contents entries, author and cover. The reader first indexes the archive's
 * entries by decoded name, then run() goes from container.xml to the package document and gathers
 * metadata, manifest, spine and contents entries. Spine documents become plain text carrying
 * invisible anchor and image markers; these texts are cut where contents entries point, and small
 * untitled pieces join the section before them. Document keys, link targets and contents targets
 * all go through resolveHref, which is what lets them be compared as strings. Picture cache,
 * picture list and reference count belong to one reader and so to one book.
 */
#include "features/books/data/epub_parser.h"

#include "features/books/data/book_file_io.h"
#include "features/books/data/comic/comic_pages.h"
#include "features/books/data/html_to_plain.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/text_decoding.h"
#include "features/books/data/text_sectioning.h"
#include "features/books/data/xml_util.h"
#include "features/books/data/zip_archive.h"
#include "features/books/domain/book_nav.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cctype>

#include <algorithm>

namespace {

using navmark::trimmed;

// A manifest entry. `properties` is a space-separated list compared token by token, so "nav" is
// not found in "navigation".
struct ManifestItem
{
    // `href` already has the package folder in front: it is a path in the archive, not the text of
    // the attribute.
    QString href, mediaType, properties;
    bool hasProperty(const QString &token) const { return properties.split(u' ').contains(token); }
};

// A spine document, or a piece cut from one. `path` is the manifest path, used to read the file
// and to make up a title; `href` is the resolved key that anchors and contents entries use. `text`
// still holds its markers, so measure it through visibleOf.
struct SpineFile
{
    QString path, href, text;
    // Filled for a document without visible text; pictures within text are markers in `text`
    // instead.
    QList<LocalImportImage> images;
    // Unset until splitAtTocEntries finds a contents entry for the piece; an unset title allows
    // merging in run().
    std::optional<QString> title;
};

// A contents entry. `href` is resolved and has no fragment; `fragment` is decoded and is left
// unset rather than empty.
struct TocNode
{
    QString title;
    int depth = 0;
    QString href;
    std::optional<QString> fragment;
};

// A section still being built: later untitled pieces may append their blocks to it.
struct PendingSection
{
    QString title;
    QList<LocalImportBlock> blocks;
};

// Strict percent-decoding (a malformed escape or invalid UTF-8 fails).
std::optional<QString> percentDecode(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            out += utf8[i];
            continue;
        }
        // Both hex digits must be present: "a%2" has size 3 and its "%" at 1, so 1 + 2 >= 3 fails
        // it, while "%41" passes and gives "A".
        if (i + 2 >= utf8.size() || !std::isxdigit(uchar(utf8[i + 1])) || !std::isxdigit(uchar(utf8[i + 2])))
            return std::nullopt;
        const int v = utf8.mid(i + 1, 2).toInt(nullptr, 16);
        out += char(v);
        i += 2;
    }
    // Decoding waits until the bytes are all collected, because one character may span several
    // escapes: "%C3%A9" is two bytes but one letter. Stateless mode makes a character cut off at
    // the end an error instead of holding it back for more input.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = dec.decode(out);
    if (dec.hasError())
        return std::nullopt;
    return decoded;
}

// Forward slashes, no leading slash.
QString slashNormalized(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    qsizetype i = 0;
    while (i < p.size() && p[i] == u'/')
        ++i;
    return p.mid(i);
}

// A path the book refers to, as looked up: a malformed escape in it is the book's fault.
QString normalizePath(const QString &path)
{
    const QString p = slashNormalized(path);
    std::optional<QString> decoded = percentDecode(p);
    if (!decoded)
        throw EpubMalformedError(QStringLiteral("bad percent-escape in ") + path);
    return *decoded;
}

QString dirOf(const QString &path)
{
    // Without a slash the file lies at the archive root, and the empty folder stands for that.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString leafOf(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Resolves a reference against a folder and drops its fragment: base "OEBPS/text" with
// "../img/a%20b.png#x" gives "OEBPS/img/a b.png". An empty reference gives the folder itself, so a
// caller with a bare "#id" has to supply the document.
QString resolveHref(const QString &base, const QString &href)
{
    QString rest = href.left(href.indexOf(u'#') < 0 ? href.size() : href.indexOf(u'#'));
    QString joined;
    if (rest.startsWith(u'/'))
        joined = rest.mid(1);
    else
        joined = base.isEmpty() ? rest : base + u'/' + rest;
    joined.replace(u'\\', u'/');
    QStringList kept;
    for (const QString &seg : joined.split(u'/')) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        // A ".." with nothing left to remove is ignored: "../../a" from folder "x" ends as "a".
        if (seg == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(seg);
    }
    const QString result = kept.join(u'/');
    // Decoding comes after the segments are sorted out, so an escaped slash does not split a
    // segment. A malformed escape leaves the path undecoded here, where normalizePath would throw.
    return percentDecode(result).value_or(result);
}

QString decodeFragment(const QString &text)
{
    // Anchors with a stray "%" are still usable as written, so a failed decoding keeps the raw
    // text.
    return percentDecode(text).value_or(text);
}

QString collapseWhitespace(const QString &text)
{
    return text.simplified();
}

// Makes a section title from a file name when no contents entry gives one:
// "chapter_01-the-END.xhtml" becomes "Chapter 01 The End".
QString humanize(QString name)
{
    for (const char *ending : {".xhtml", ".xhtm", ".html", ".htm"})
        if (name.endsWith(QLatin1String(ending))) {
            name.chop(qsizetype(strlen(ending)));
            break;
        }
    name.replace(u'_', u' ').replace(u'-', u' ');
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    for (QString &w : words)
        w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(u' ');
}

// Judges by the path's ending, not by the bytes. Other formats give nullopt, and the callers then
// pass over the picture.
std::optional<QString> rasterExt(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return QStringLiteral("jpg");
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("png");
    if (lower.endsWith(QLatin1String(".gif")))
        return QStringLiteral("gif");
    if (lower.endsWith(QLatin1String(".webp")))
        return QStringLiteral("webp");
    return std::nullopt;
}

// The declared media type wins over the path: "image/jpeg" with "cover.png" gives "jpg". When
// neither settles it the answer is "png".
QString coverExtOf(const QString &mediaType, const QString &href)
{
    const QString mt = mediaType.toLower();
    if (mt == QLatin1String("image/jpeg") || mt == QLatin1String("image/jpg"))
        return QStringLiteral("jpg");
    if (mt == QLatin1String("image/png"))
        return QStringLiteral("png");
    const QString h = href.toLower();
    if (h.endsWith(QLatin1String(".png")))
        return QStringLiteral("png");
    if (h.endsWith(QLatin1String(".jpeg")) || h.endsWith(QLatin1String(".jpg")))
        return QStringLiteral("jpg");
    return QStringLiteral("png");
}

// The text without its markers and outer whitespace. Emptiness and length tests use it because a
// text holding just anchors is not empty as a string.
QString visibleOf(const QString &marked)
{
    return trimmed(stripNavMarkers(marked));
}

class EpubReader
{
public:
    EpubReader(const QByteArray &bytes, const BookParseLimits &limits, BookParseCancelled cancelled)
        : m_zip(openZip(bytes, limits)), m_maxPictureReferences(limits.maxPictureReferences),
          m_maxSections(limits.maxSections), m_cancelled(std::move(cancelled))
    {
        // Any encryption manifest means DRM (font obfuscation included); checked before anything else.
        for (const ZipArchive::Entry &e : m_zip.entries()) {
            // Names may be written with backslashes or a leading slash, so both are evened out
            // before the comparison.
            QString name = e.name;
            name.replace(u'\\', u'/');
            while (name.startsWith(u'/'))
                name.remove(0, 1);
            if (!e.isDirectory && name == QLatin1String("META-INF/encryption.xml"))
                throw EpubDrmError();
        }
        // An entry's name is decoded for the look-ups; one that does not decode (a stray "%") is kept under its
        // own name, and matters only if the book refers to it.
        for (const ZipArchive::Entry &e : m_zip.entries()) {
            if (e.isDirectory)
                continue;
            const QString slashed = slashNormalized(e.name);
            const QString canonical = percentDecode(slashed).value_or(slashed);
            // Two names can decode to the same key, such as "a%20b.xhtml" and "a b.xhtml"; the
            // first in the archive's order is kept.
            if (!m_byCanonical.contains(canonical))
                m_byCanonical.insert(canonical, &e);
        }
    }

    LocalImportResult run();

private:
    // Static because it runs in the constructor's initializer list, before the other members
    // exist. Translating ZipError here means callers see an archive that cannot be opened as a
    // malformed book.
    static ZipArchive openZip(const QByteArray &bytes, const BookParseLimits &limits)
    {
        try {
            return ZipArchive::fromBytes(bytes, limits);
        } catch (const ZipError &e) {
            throw EpubMalformedError((e.kind == ZipError::Decode ? QStringLiteral("zip decode: ")
                                                                 : QStringLiteral("zip: "))
                                     + e.message);
        }
    }

    // Null when the archive has no such entry; a malformed escape in the path throws instead.
    const ZipArchive::Entry *findFile(const QString &path) const
    {
        return m_byCanonical.value(normalizePath(path), nullptr);
    }

    // nullopt means the entry does not exist, which many callers tolerate. An entry that yields no
    // data gives an empty array, and a failed read throws.
    std::optional<QByteArray> readFile(const QString &path)
    {
        const ZipArchive::Entry *e = findFile(path);
        if (!e)
            return std::nullopt;
        try {
            return m_zip.read(*e).value_or(QByteArray());
        } catch (const ZipError &err) {
            throw EpubMalformedError(QStringLiteral("zip: ") + err.message);
        }
    }

    // The document lives in `bytes` (parsed where they lie): they must outlive it.
    void parseXml(pugi::xml_document &doc, QByteArray &bytes)
    {
        const QString error = xmlu::parseInPlace(doc, bytes);
        if (!error.isEmpty())
            throw EpubMalformedError(QStringLiteral("xml: ") + error);
    }

    // Builds a contents entry from a link: folder "OEBPS" and "text/c1.xhtml#s2" give the document
    // "OEBPS/text/c1.xhtml" and the fragment "s2". Links with a URL scheme lead out of the book
    // and give nullopt.
    std::optional<TocNode> tocNode(const QString &dir, const QString &href, const QString &title, int depth)
    {
        if (hasUrlScheme(href))
            return std::nullopt;
        TocNode node{title, depth, resolveHref(dir, href), std::nullopt};
        const qsizetype hash = href.indexOf(u'#');
        if (hash >= 0) {
            const QString fragment = decodeFragment(href.mid(hash + 1));
            // "c1.xhtml#" means the document itself, the same as no fragment.
            if (!fragment.isEmpty())
                node.fragment = fragment;
        }
        return node;
    }

    QList<TocNode> readNavToc(const QString &href);
    QList<TocNode> readNcxToc(const QString &href);
    // A picture's bytes, read from the archive once per book and shared by every reference after that (a
    // chapter may cite one large picture thousands of times).
    std::optional<QByteArray> readPicture(const QString &path);
    // Every reference counts against the book's cap, also one to a picture already read.
    void countPictureReference();
    std::optional<QByteArray> loadPicture(const QString &path);
    // An inline picture as a document cites it, worked out once per document folder and source: its place
    // among the book's pictures, which every citation of it shares.
    std::optional<int> readInlineImage(const QString &dir, const QString &src);
    QList<LocalImportImage> extractSectionImages(const QString &dir, const QString &html);
    QList<SpineFile> splitAtTocEntries(const QList<SpineFile> &files, const QList<TocNode> &toc);
    QList<LocalImportBlock> blocksOf(const SpineFile &piece);
    // Documents and the pieces cut from them are held until the book is stored: past the cap the book is refused.
    void checkHeld(qsizetype held) const
    {
        // Exactly the cap is still accepted.
        if (held > m_maxSections)
            throw EpubMalformedError(QStringLiteral("too many sections"));
    }

    ZipArchive m_zip;
    qint64 m_maxPictureReferences;
    qint64 m_maxSections;
    qint64 m_pictureReferences = 0;
    BookParseCancelled m_cancelled;
    // The pointers lead into m_zip's entry list, so that list must stay unchanged for as long as
    // the reader lives.
    QHash<QString, const ZipArchive::Entry *> m_byCanonical;
    // Append-only: image markers in the texts hold positions in this list, so removing or
    // reordering pictures would make them show the wrong one.
    QList<LocalImportImage> m_bookImages;
    QHash<QString, std::optional<QByteArray>> m_pictures;  // by canonical path; none when unreadable
    struct InlineImage
    {
        bool followed = false;  // a raster picture's path, counted against the cap at each citation
        std::optional<int> image;  // its place among the book's pictures; none when unreadable or dropped
    };
    QHash<QString, InlineImage> m_inlineImages;  // by document folder and source as cited
};

// Reads the contents from a navigation document. A missing file or one without a nav element gives
// an empty list, and the book is then imported without contents entries.
QList<TocNode> EpubReader::readNavToc(const QString &href)
{
    std::optional<QByteArray> bytes = readFile(href);
    if (!bytes)
        return {};
    pugi::xml_document doc;
    parseXml(doc, *bytes);
    // Prefers the nav marked as a table of contents, since the document may hold others, such as a
    // page list; without such a mark the first nav serves.
    pugi::xml_node nav = xmlu::firstElement(doc, [](const pugi::xml_node &n) {
        if (std::strcmp(n.name(), "nav") != 0)
            return false;
        const pugi::xml_attribute type = n.attribute("epub:type") ? n.attribute("epub:type") : n.attribute("type");
        return QString::fromUtf8(type.value()).contains(QLatin1String("toc"));
    });
    if (!nav)
        nav = xmlu::firstByQName(doc, "nav");
    if (!nav)
        return {};
    QList<TocNode> nodes;
    const QString dir = dirOf(href);
    const auto isItem = [](const pugi::xml_node &n) { return xmlu::hasLocalName(n, "li"); };
    // Depth is the number of list items around the link less one: a link in an item nested in
    // another item has depth 1. A link outside any list item would give -1 and is raised to 0.
    xmlu::forEachElementCounting(nav, isItem, [&](const pugi::xml_node &a, int lis) {
        if (std::strcmp(a.name(), "a") != 0 || !a.attribute("href"))
            return true;
        const QString label = collapseWhitespace(xmlu::innerText(a));
        if (label.isEmpty())
            return true;
        if (auto node = tocNode(dir, xmlu::attr(a, "href"), label, std::max(0, lis - 1)))
            nodes.append(*node);
        return true;
    });
    return nodes;
}

// Reads the contents from an NCX document, with the same tolerance for a missing file as
// readNavToc.
QList<TocNode> EpubReader::readNcxToc(const QString &href)
{
    std::optional<QByteArray> bytes = readFile(href);
    if (!bytes)
        return {};
    pugi::xml_document doc;
    parseXml(doc, *bytes);
    QList<TocNode> nodes;
    const QString dir = dirOf(href);
    const auto isPoint = [](const pugi::xml_node &n) { return xmlu::hasLocalName(n, "navPoint"); };
    // The counted elements are the entries themselves here, so the count is taken as the depth
    // without the subtraction readNavToc makes.
    xmlu::forEachElementCounting(doc, isPoint, [&](const pugi::xml_node &point, int depth) {
        if (std::strcmp(point.name(), "navPoint") != 0)
            return true;
        const pugi::xml_node label = xmlu::firstChildByQName(point, "navLabel");
        const pugi::xml_node text = label ? xmlu::firstChildByQName(label, "text") : pugi::xml_node();
        const QString title = text ? collapseWhitespace(xmlu::innerText(text)) : QString();
        const pugi::xml_node content = xmlu::firstChildByQName(point, "content");
        // An entry lacking a title or a target is left out, but the walk goes on, so its nested
        // entries can still be read.
        if (title.isEmpty() || !content || !content.attribute("src"))
            return true;
        if (auto node = tocNode(dir, xmlu::attr(content, "src"), title, depth))
            nodes.append(*node);
        return true;
    });
    return nodes;
}

void EpubReader::countPictureReference()
{
    if (++m_pictureReferences > m_maxPictureReferences)
        throw EpubMalformedError(QStringLiteral("too many picture references"));
}

std::optional<QByteArray> EpubReader::readPicture(const QString &path)
{
    countPictureReference();
    return loadPicture(path);
}

// Looks up or reads a picture without counting the reference; callers count first. A missing
// picture is remembered as nullopt too, so it is not searched for again. Returned arrays share one
// buffer through Qt's implicit sharing.
std::optional<QByteArray> EpubReader::loadPicture(const QString &path)
{
    const QString canonical = normalizePath(path);
    const auto known = m_pictures.constFind(canonical);
    if (known != m_pictures.constEnd())
        return *known;
    std::optional<QByteArray> bytes = readFile(path);
    m_pictures.insert(canonical, bytes);
    return bytes;
}

std::optional<int> EpubReader::readInlineImage(const QString &dir, const QString &src)
{
    // The line break keeps folder and source apart: without it folder "a" with source "bc" and
    // folder "ab" with source "c" would share a key.
    const QString key = dir + u'\n' + src;
    auto known = m_inlineImages.constFind(key);
    if (known == m_inlineImages.constEnd()) {
        InlineImage found;
        const QString path = resolveHref(dir, src);
        if (const std::optional<QString> ext = rasterExt(path)) {
            found.followed = true;
            countPictureReference();
            if (const std::optional<QByteArray> bytes = loadPicture(path)) {
                // A picture whose size cannot be told is kept. A known size is dropped when both
                // sides are at most 119: 100 by 119 goes, 600 by 20 stays.
                const std::optional<ComicImageSize> size = comicImageSizeOf(*bytes);
                // Tiny inline pictures (bullets, dingbats) are dropped.
                if (!size || size->width > 119 || size->height > 119) {
                    // Two spellings of one source, such as "a.png" and "./a.png", add two entries
                    // here, though both share the cached bytes.
                    m_bookImages.append(LocalImportImage{*bytes, *ext});
                    found.image = int(m_bookImages.size() - 1);
                }
            }
        }
        // Failures and dropped pictures are stored as well, so repeating the source costs just the
        // look-up.
        m_inlineImages.insert(key, found);
        return found.image;
    }
    // The first citation was counted when the entry was made; this counts the later ones.
    if (known->followed)
        countPictureReference();
    return known->image;
}

// Collects the raster pictures of a document without visible text. Unlike readInlineImage it
// applies no size limit, as the pictures are the document's whole content.
QList<LocalImportImage> EpubReader::extractSectionImages(const QString &dir, const QString &html)
{
    QList<LocalImportImage> images;
    QSet<QString> seen;
    for (const QString &raw : imageSourcesOf(html)) {
        const QString src = raw.trimmed();
        if (src.isEmpty())
            continue;
        const QString path = resolveHref(dir, src);
        // Compared after resolving, so different spellings of one path give one picture; a repeat
        // is neither added nor counted again.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const std::optional<QString> ext = rasterExt(path);
        if (!ext)
            continue;
        if (std::optional<QByteArray> bytes = readPicture(path))
            images.append({*bytes, *ext});
    }
    return images;
}

// Cuts documents into pieces at the places contents entries point to and gives the pieces their
// titles. Document order is kept, and a document without an entry passes through unchanged and
// untitled.
QList<SpineFile> EpubReader::splitAtTocEntries(const QList<SpineFile> &files, const QList<TocNode> &toc)
{
    QHash<QString, QList<TocNode>> byHref;
    for (const TocNode &n : toc)
        byHref[n.href].append(n);
    QList<SpineFile> out;
    for (const SpineFile &file : files) {
        checkHeld(out.size());
        const auto group = byHref.constFind(file.href);
        if (group == byHref.constEnd()) {
            out.append(file);
            continue;
        }
        // A possible cut: an offset in the marked text, with the title and depth of the entry that
        // asks for it.
        struct Hit { qsizetype split; QString title; int depth; };
        QList<Hit> hits;
        // Title from an entry that points to the document's beginning; if several do, the last one
        // stays.
        std::optional<QString> headTitle;
        int headDepth = 0;
        const QString &text = file.text;
        for (const TocNode &node : *group) {
            qsizetype pos = 0;
            if (node.fragment) {
                const QString id = file.href + u'#' + *node.fragment;
                // The anchor may be written in either of two marker forms. When neither is found
                // the entry falls back to the start of the document.
                pos = text.indexOf(navAnchorMarker(id));
                if (pos < 0)
                    pos = text.indexOf(navAnchorMarker(id, true));
                if (pos < 0)
                    pos = 0;
            }
            qsizetype split = 0;
            // The cut moves back to just after the blank line before the anchor, so that a
            // paragraph is not broken. In "Intro", blank line, "One " and then the anchor at 11,
            // the break is found at 5 and the cut falls at 7.
            if (pos > 0) {
                const qsizetype sep = text.lastIndexOf(QLatin1String("\n\n"), pos);
                split = sep < 0 ? 0 : sep + 2;
            }
            // With nothing visible before the cut there would be no piece in front of it, so the
            // entry names the document's head instead. Cuts recorded in `hits` are therefore
            // greater than zero.
            if (!visibleOf(text.left(split)).isEmpty()) {
                hits.append({split, node.title, node.depth});
            } else {
                headTitle = node.title;
                headDepth = node.depth;
            }
        }
        auto passThrough = [&] {
            SpineFile f = file;
            f.title = headTitle;
            out.append(f);
        };
        if (hits.isEmpty()) {
            passThrough();
            continue;
        }
        // The sort must be stable: entries sharing one cut stay in contents order, and the loop
        // below lets the last of them give the title.
        std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.split < b.split; });
        const double plainLength = double(visibleOf(text).size());
        // Tells whether cutting at entries of depth `d` or shallower leaves pieces averaging at
        // least 1500 visible characters. With 9000 characters, 5 distinct cuts give 9000 / 6 =
        // 1500 and pass, while 6 cuts give about 1286 and fail. The set counts a shared cut once.
        auto chapterSized = [&](int d) {
            QSet<qsizetype> points;
            for (const Hit &h : hits)
                if (h.depth <= d)
                    points.insert(h.split);
            return plainLength / double(points.size() + 1) >= 1500.0;
        };
        std::optional<int> splitDepth;
        if (!headTitle) {
            QList<int> depths;
            for (const Hit &h : hits)
                if (!depths.contains(h.depth))
                    depths.append(h.depth);
            // Deepest level first, so the finest division that still gives chapter-sized pieces is
            // chosen. If none does, the document stays whole.
            std::sort(depths.begin(), depths.end(), std::greater<int>());
            for (int d : depths)
                if (chapterSized(d)) {
                    splitDepth = d;
                    break;
                }
        } else {
            // A titled head sets the level: cuts are made at its depth or shallower. If a deeper
            // entry follows after at most 300 visible characters, the head is probably just a
            // heading over chapters, and that deeper level is used when its pieces are large
            // enough.
            splitDepth = headDepth;
            const Hit &first = hits.first();
            if (first.depth > headDepth && visibleOf(text.left(first.split)).size() <= 300 && chapterSized(first.depth))
                splitDepth = first.depth;
        }
        if (!splitDepth) {
            passThrough();
            continue;
        }
        // `start` is where the piece being built begins and `current` is its title; both change as
        // cuts are passed.
        qsizetype start = 0;
        std::optional<QString> current = headTitle;
        for (const Hit &h : hits) {
            if (h.depth > *splitDepth)
                continue;
            // Another entry at the cut just made adds no text; it just replaces the title.
            if (h.split <= start) {
                current = h.title;
                continue;
            }
            // A titled piece of up to 300 visible characters is not cut off but runs on into the
            // next one and takes its title: a 40-character "Part One" page joins "Chapter 1". An
            // untitled opening is cut off whatever its length, so that it does not end up under
            // the next entry's title.
            if (!current || visibleOf(text.mid(start, h.split - start)).size() > 300) {
                out.append({file.path, file.href, trimmed(text.mid(start, h.split - start)), {}, current});
                start = h.split;
            }
            current = h.title;
        }
        // After a cut the rest of the text forms the last piece. A start of 0 means nothing was
        // cut, and the document goes on whole, with its pictures.
        if (start > 0) {
            out.append({file.path, file.href, trimmed(text.mid(start)), {}, current});
        } else {
            SpineFile f = file;
            f.title = current;
            out.append(f);
        }
    }
    checkHeld(out.size());
    return out;
}

// Turns a piece into blocks, replacing image markers with pictures from m_bookImages and keeping
// the anchors so that links still find their place.
QList<LocalImportBlock> EpubReader::blocksOf(const SpineFile &piece)
{
    QList<LocalImportBlock> blocks;
    const NavMarkedText whole = extractNavMarkers(piece.text);
    // A piece of pictures alone. The anchors go to the first picture at offset 0, since there is
    // no text to hold them; without pictures the result is empty.
    if (trimmed(whole.text).isEmpty() && !piece.text.contains(QChar(navmark::kImageOpen))) {
        for (qsizetype i = 0; i < piece.images.size(); ++i) {
            QList<LocalImportAnchor> anchors;
            if (i == 0)
                for (const LocalImportAnchor &a : whole.anchors)
                    anchors.append({a.id, 0, a.isNote});
            blocks.append(LocalImportBlock::ofImage(piece.images[i], anchors));
        }
        return blocks;
    }
    // Anchor markers waiting for a block to carry them: they are put before the next text or
    // handed to the next picture.
    QString pending;
    const QList<MarkedPiece> parts = splitAtImageMarkers(piece.text);
    blocks.reserve(parts.size() + piece.images.size());  // a chapter may hold thousands of pictures
    for (const MarkedPiece &part : parts) {
        if (part.text) {
            blocks.append(navTextBlock(pending + *part.text));
            pending.clear();
            continue;
        }
        pending += part.anchors;
        const int index = part.image.value_or(-1);
        // A marker without a usable picture adds no block, and `pending` is left filled so that
        // its anchors move on to the next one.
        if (index >= 0 && index < m_bookImages.size()) {
            QList<LocalImportAnchor> anchors;
            for (const LocalImportAnchor &a : extractNavMarkers(pending).anchors)
                anchors.append({a.id, 0, a.isNote});
            blocks.append(LocalImportBlock::ofImage(m_bookImages[index], anchors));
            pending.clear();
        }
    }
    // Anchors after the last block get a text block of their own; otherwise links to them would
    // lose their target.
    if (!pending.isEmpty())
        blocks.append(navTextBlock(pending));
    for (const LocalImportImage &img : piece.images)
        blocks.append(LocalImportBlock::ofImage(img));
    return blocks;
}

// Runs the whole import. A missing container, package document or spine ends it with
// EpubMalformedError, while missing chapters, contents or cover are passed over.
LocalImportResult EpubReader::run()
{
    std::optional<QByteArray> containerBytes = readFile(QStringLiteral("META-INF/container.xml"));
    if (!containerBytes)
        throw EpubMalformedError(QStringLiteral("missing META-INF/container.xml"));
    pugi::xml_document container;
    parseXml(container, *containerBytes);
    const pugi::xml_node rootfile = xmlu::firstByQName(container, "rootfile");
    const QString opfPath = rootfile ? xmlu::attr(rootfile, "full-path") : QString();
    if (opfPath.isEmpty())
        throw EpubMalformedError(QStringLiteral("missing rootfile path"));
    // These bytes must live as long as `opf`: the metadata and spine nodes used further down are
    // parsed in place within them.
    std::optional<QByteArray> opfBytes = readFile(opfPath);
    if (!opfBytes)
        throw EpubMalformedError(QStringLiteral("OPF not found at ") + opfPath);
    pugi::xml_document opf;
    parseXml(opf, *opfBytes);
    const QString packageDir = dirOf(opfPath);

    // Metadata.
    const pugi::xml_node metadata = xmlu::firstByQName(opf, "metadata");
    // Gives the first element with this local name that has text; blank ones are passed over.
    auto firstText = [&](const char *local) -> std::optional<QString> {
        if (!metadata)
            return std::nullopt;
        std::optional<QString> found;
        xmlu::forEachElement(metadata, [&](const pugi::xml_node &n) {
            if (!found && xmlu::hasLocalName(n, local)) {
                const QString t = xmlu::innerText(n).trimmed();
                if (!t.isEmpty())
                    found = t;
            }
            return !found;
        });
        return found;
    };
    const std::optional<QString> title = firstText("title");
    const std::optional<QString> author = firstText("creator");

    // Manifest.
    QHash<QString, ManifestItem> manifest;
    // The hash has no order, so this list keeps the manifest's own for the searches that take the
    // first match.
    QStringList manifestOrder;
    std::optional<QString> coverId;
    xmlu::forEachElement(opf, [&](const pugi::xml_node &item) {
        if (std::strcmp(item.name(), "item") != 0 || !item.attribute("id") || !item.attribute("href"))
            return true;
        QString href = xmlu::attr(item, "href");
        // Manifest paths are relative to the package document: "text/a.xhtml" beside
        // "OEBPS/book.opf" becomes "OEBPS/text/a.xhtml". A leading slash means the archive root.
        if (!packageDir.isEmpty())
            href = href.startsWith(u'/') ? href.mid(1) : packageDir + u'/' + href;
        const QString id = xmlu::attr(item, "id");
        ManifestItem m{href, xmlu::attr(item, "media-type"), xmlu::attr(item, "properties")};
        // A repeated id keeps its first position in the order, but the later item replaces the
        // earlier one.
        if (!manifest.contains(id))
            manifestOrder.append(id);
        manifest.insert(id, m);
        if (m.hasProperty(QStringLiteral("cover-image")))
            coverId = id;
        return true;
    });
    // The cover is sought in three steps, each used when the one before named none: the
    // cover-image property, the "cover" metadata entry, then a guess from ids and file names. A
    // metadata entry naming an unknown id still ends the search, and the book gets no cover.
    if (!coverId && metadata) {
        const pugi::xml_node meta = xmlu::firstElement(metadata, [](const pugi::xml_node &n) {
            return xmlu::hasLocalName(n, "meta") && std::strcmp(n.attribute("name").value(), "cover") == 0
                && n.attribute("name");
        });
        if (meta && meta.attribute("content"))
            coverId = xmlu::attr(meta, "content");
    }
    if (!coverId) {
        for (const QString &id : manifestOrder) {
            const ManifestItem &m = manifest[id];
            if (m.mediaType.startsWith(QLatin1String("image/"))
                && (id.toLower().contains(QLatin1String("cover"))
                    || leafOf(m.href).toLower().startsWith(QLatin1String("cover")))) {
                coverId = id;
                break;
            }
        }
    }

    // Spine.
    const pugi::xml_node spine = xmlu::firstByQName(opf, "spine");
    if (!spine)
        throw EpubMalformedError(QStringLiteral("missing <spine>"));
    QStringList idrefs;
    for (pugi::xml_node c = spine.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), "itemref") == 0 && c.attribute("idref"))
            idrefs.append(xmlu::attr(c, "idref"));
    if (idrefs.isEmpty())
        throw EpubMalformedError(QStringLiteral("empty spine"));

    // Table of contents source.
    std::optional<QString> navHref;
    for (const QString &id : manifestOrder)
        if (manifest[id].hasProperty(QStringLiteral("nav"))) {
            navHref = manifest[id].href;
            break;
        }
    QList<TocNode> toc;
    // A navigation document takes precedence: once one is declared, the NCX is not consulted, even
    // if the navigation yields no entries.
    if (navHref) {
        toc = readNavToc(*navHref);
    } else {
        std::optional<QString> ncxHref;
        // The spine's own attribute decides if present; the search by media type is for spines
        // without it.
        if (spine.attribute("toc")) {
            const QString id = xmlu::attr(spine, "toc");
            if (manifest.contains(id))
                ncxHref = manifest[id].href;
        } else {
            for (const QString &id : manifestOrder)
                if (manifest[id].mediaType == QLatin1String("application/x-dtbncx+xml")) {
                    ncxHref = manifest[id].href;
                    break;
                }
        }
        if (ncxHref)
            toc = readNcxToc(*ncxHref);
    }

    // Keys of the documents that links inside the book may lead to, in the same resolved form as
    // `docKey`.
    QSet<QString> spineHrefs;
    for (const QString &id : idrefs)
        if (manifest.contains(id))
            spineHrefs.insert(resolveHref(QString(), manifest[id].href));

    // Reading-order documents.
    static const QRegularExpression tocType(QStringLiteral("epub:type\\s*=\\s*[\"'][^\"']*\\btoc\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<SpineFile> kept;
    // Anchors of documents that had nothing to show. They are placed before the next kept
    // document, so that links to the omitted one still land at that point of the book.
    QString carried;
    for (const QString &id : idrefs) {
        if (!manifest.contains(id))
            continue;
        throwIfParseCancelled(m_cancelled);
        const ManifestItem &item = manifest[id];
        std::optional<QByteArray> bytes = readFile(item.href);
        if (!bytes)
            continue;
        const QString html = decodeUtf8Lenient(*bytes);
        // A contents page is left out of the reading text, as the contents are delivered
        // separately. It is known by its manifest property, by being the chosen navigation
        // document, or by its markup.
        const bool isToc = item.hasProperty(QStringLiteral("nav"))
            || (navHref && normalizePath(*navHref) == normalizePath(item.href)) || tocType.match(html).hasMatch();
        if (isToc)
            continue;
        const QString docKey = resolveHref(QString(), item.href);
        const QString docDir = dirOf(item.href);
        QStringList sources;
        // Translates links for the converter: in "OEBPS/a.xhtml" a link "#n1" becomes
        // "OEBPS/a.xhtml#n1" and "b.xhtml" becomes "OEBPS/b.xhtml". nullopt is given for external
        // links of a kind not kept and for documents outside the spine.
        HtmlLinkScope scope{docKey, [&](const QString &href) -> std::optional<QString> {
                                if (hasUrlScheme(href))
                                    return isKeptExternalTarget(href) ? std::optional<QString>(href) : std::nullopt;
                                const qsizetype hash = href.indexOf(u'#');
                                const QString before = hash < 0 ? href : href.left(hash);
                                const QString fragment = hash < 0 ? QString() : decodeFragment(href.mid(hash + 1));
                                // A bare fragment means this document; resolveHref on an empty
                                // path would give the folder.
                                const QString doc = before.isEmpty() ? docKey : resolveHref(dirOf(docKey), before);
                                if (!spineHrefs.contains(doc))
                                    return std::nullopt;
                                return fragment.isEmpty() ? doc : doc + u'#' + fragment;
                            }};
        const std::function<void()> checkpoint = [this] { throwIfParseCancelled(m_cancelled); };
        // Pictures are not read yet: the marker holds the source's position in this document,
        // because how to load them depends on whether the text turns out to be visible.
        const HtmlImageCallback imageCallback = [&](const QString &src) -> std::optional<QString> {
            sources.append(src);
            return navImageMarker(int(sources.size() - 1));
        };
        // The document's own anchor precedes its text, so links without a fragment land at its
        // beginning.
        QString marked = carried + navAnchorMarker(docKey) + htmlToPlain(html, imageCallback, &scope, checkpoint);
        QList<LocalImportImage> images;
        if (!visibleOf(marked).isEmpty()) {
            // Changes positions in `sources` into positions in m_bookImages; blocksOf depends on
            // this book-wide numbering.
            marked = remapImageMarkers(marked, [&](int index) -> std::optional<int> {
                if (index < 0 || index >= sources.size())
                    return std::nullopt;
                throwIfParseCancelled(m_cancelled);
                return readInlineImage(docDir, sources[index]);
            });
        } else {
            // Without visible text the markers are all removed and the pictures gathered from the
            // HTML instead, so they are not shown twice.
            marked = remapImageMarkers(marked, [](int) { return std::optional<int>(); });
            images = extractSectionImages(docDir, html);
        }
        if (!visibleOf(marked).isEmpty() || !images.isEmpty()) {
            kept.append({item.href, docKey, marked, images, std::nullopt});
            checkHeld(kept.size());
            carried.clear();
        } else {
            // `marked` already begins with the anchors carried so far, so several omitted
            // documents in a row pass on all of theirs.
            carried = anchorMarkersOf(marked);
        }
    }

    // TOC retargeting to kept documents.
    QHash<QString, QString> byLeaf;
    // Entries whose path matches no kept document are matched by file name: one for
    // "OEBPS/c1.xhtml" goes to "OEBPS/text/c1.xhtml". The first document of a name wins, and
    // entries without a match are dropped.
    QSet<QString> keptHrefs;
    for (const SpineFile &f : kept) {
        keptHrefs.insert(f.href);
        if (!byLeaf.contains(leafOf(f.href)))
            byLeaf.insert(leafOf(f.href), f.href);
    }
    QList<TocNode> retargeted;
    for (TocNode node : toc) {
        if (!keptHrefs.contains(node.href)) {
            const auto it = byLeaf.constFind(leafOf(node.href));
            if (it == byLeaf.constEnd())
                continue;
            node.href = *it;
        }
        retargeted.append(node);
    }
    toc = retargeted;

    // Licence boilerplate.
    QStringList texts;
    for (const SpineFile &f : kept)
        texts.append(f.text);
    // The stripped texts are matched to `kept` by position, so `kept` must not change between
    // collecting the texts and writing them back.
    if (std::optional<QStringList> stripped = stripGutenbergBoilerplate(texts)) {
        // First document that still has visible text. Picture-only documents before it are dropped
        // together with the emptied ones; if no text is left, -1 keeps all the picture-only
        // documents.
        qsizetype firstText = -1;
        for (qsizetype i = 0; i < stripped->size(); ++i)
            if (!visibleOf(stripped->at(i)).isEmpty()) {
                firstText = i;
                break;
            }
        QList<SpineFile> remaining;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            SpineFile f = kept[i];
            f.text = stripped->at(i);
            if (!visibleOf(f.text).isEmpty() || (!f.images.isEmpty() && i > firstText))
                remaining.append(f);
        }
        kept = remaining;
        toc.erase(std::remove_if(toc.begin(), toc.end(),
                                 [](const TocNode &n) {
                                     return n.title.toLower().contains(QLatin1String("project gutenberg"));
                                 }),
                  toc.end());
    }

    // Sections.
    const QList<SpineFile> pieces = splitAtTocEntries(kept, toc);
    qsizetype titled = 0;
    for (const SpineFile &p : pieces)
        if (p.title)
            ++titled;
    // The contents count as covering chapters when at least 3 pieces, and at least a quarter of
    // them all, are titled: 3 of 12 is enough, 3 of 13 is not. Untitled pieces are then taken as
    // continuations whatever their length.
    const bool chapterLevel = !pieces.isEmpty() && titled >= 3 && double(titled) >= 0.25 * double(pieces.size());
    QList<PendingSection> pending;
    for (const SpineFile &piece : pieces) {
        throwIfParseCancelled(m_cancelled);
        QList<LocalImportBlock> blocks = blocksOf(piece);
        const bool small = chapterLevel || visibleOf(piece.text).size() <= 800;
        // Otherwise an untitled piece joins the section before it up to 800 visible characters.
        // The first piece has none to join and opens its own section.
        if (!piece.title && small && !pending.isEmpty()) {
            pending.last().blocks += blocks;
            continue;
        }
        pending.append({piece.title ? *piece.title : humanize(leafOf(piece.path)), blocks});
    }
    if (pending.isEmpty())
        throw EpubEmptyError();

    LocalImportResult result;
    result.title = title.value_or(QStringLiteral("Untitled"));
    result.author = author;
    for (PendingSection &s : pending)
        result.sections.append({s.title, s.blocks});
    if (coverId && manifest.contains(*coverId)) {
        const ManifestItem &item = manifest[*coverId];
        // The cover goes through the shared cache and counts as one more picture reference.
        if (std::optional<QByteArray> bytes = readPicture(item.href)) {
            result.coverBytes = *bytes;
            result.coverExt = coverExtOf(item.mediaType, item.href);
        }
    }
    for (const TocNode &node : toc) {
        // Targets are written in the anchors' encoded form (whitespace as "%20"), so that a document path
        // or fragment holding whitespace still resolves.
        QString target = node.fragment ? node.href + u'#' + *node.fragment : node.href;
        // Passing the target through an anchor marker and reading it back gives it the same
        // encoding as the anchors in the blocks.
        target = extractNavMarkers(navAnchorMarker(target)).anchors.first().id;
        result.toc.append({node.title, node.depth, target});
    }
    return result;
}

}  // namespace

// Works on the calling thread, with a new reader for each book so that caches and counters start
// empty.
LocalImportResult parseEpubBytes(const QByteArray &bytes, const BookParseLimits &limits,
                                 const BookParseCancelled &cancelled)
{
    EpubReader reader(bytes, limits, cancelled);
    return reader.run();
}

LocalImportResult parseEpubFile(const QString &path, const BookParseLimits &limits, const BookParseCancelled &cancelled)
{
    const QByteArray bytes = readBookFile(path, limits.maxEpubFileBytes, [] {
        throw EpubMalformedError(QStringLiteral("file too large"));
    });
    return parseEpubBytes(bytes, limits, cancelled);
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments; the
// worker gets its own copies too. Errors thrown while parsing belong to the worker's task and are
// met where it is awaited.
QCoro::Task<LocalImportResult> parseEpubAtPath(QString path, BookParseLimits limits, BookParseCancelled cancelled)
{
    auto task = runBookWorker([path, limits, cancelled] { return parseEpubFile(path, limits, cancelled); });
    LocalImportResult result = co_await task;
    co_return result;
}
