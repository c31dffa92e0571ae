/*
 * Turns the bytes of a DOCX archive into titled sections of text and image blocks, plus a table of
 * contents. Core properties, relationships and notes are read first, because the walk over the
 * body resolves links, pictures and note numbers against them. That walk fills one flat block
 * list, which is then cut into sections at heading styles or, with fewer than two headings, by the
 * text itself. Links and anchors travel inside the strings as marker characters, so code that
 * measures or compares visible text strips them first. Notes are rendered last, in the order in
 * which they were first cited. Damage to the main document throws DocxMalformedError, while
 * unparsable properties, relationships or notes are skipped.
 */
#include "features/books/data/docx_parser.h"

#include "features/books/data/book_file_io.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/text_decoding.h"
#include "features/books/data/text_sectioning.h"
#include "features/books/data/xml_util.h"
#include "features/books/data/zip_archive.h"
#include "features/books/domain/book_nav.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <cstring>
#include <map>
#include <vector>

namespace {

using navmark::trimmed;

// Put before bookmark names and generated ids alike, so a link and its anchor meet as equal
// strings. Generated ids continue with "~h", "~fn" or "~en".
const QString kDocxPrefix = QStringLiteral("docx#");
// Counted in UTF-16 units, as QString::left does, not in visible characters.
constexpr int kClipUnits = 200;

// Holds either text or an image. Only text blocks that come from walkParagraph can carry a level:
// 0 for a title style, 1 or 2 for a heading; table rows leave it empty.
struct DocxBlock
{
    std::optional<QString> text;
    std::optional<LocalImportImage> image;
    std::optional<int> level;
};

// The element is a handle into m_footnotesDoc or m_endnotesDoc and is valid only while that
// document lives.
struct NoteRef
{
    QString key;
    int number = 0;
    pugi::xml_node element;
};

// Cuts the namespace prefix, so "w:p" gives "p" whatever prefix the document binds. The result
// points into the given string and copies nothing.
const char *localOf(const char *name)
{
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isLocal(const char *local, const char *want)
{
    return std::strcmp(local, want) == 0;
}

// A WordprocessingML attribute: "w:" + name first, then the local name in any namespace.
std::optional<QString> wAttr(const pugi::xml_node &n, const char *prefixed, const char *local)
{
    pugi::xml_attribute a = n.attribute(prefixed);
    if (!a)
        a = xmlu::attrByLocalName(n, local);
    if (!a)
        return std::nullopt;
    // The marker characters belong to this parser alone: a document that carries them must not make links.
    return stripNonCharacters(QString::fromUtf8(a.value()));
}

// A missing node and a blank one both give no value, so callers have a single case to handle.
std::optional<QString> textOf(const pugi::xml_node &n)
{
    if (!n)
        return std::nullopt;
    const QString t = trimmed(stripNonCharacters(xmlu::innerText(n)));
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Makes a one-line title: line breaks turn into spaces before the trim and the cut. Unlike
// usable(), it gives an empty string when nothing is left.
QString clip(const QString &text)
{
    QString t = text;
    t.replace(u'\n', u' ');
    return trimmed(t).left(kClipUnits);
}

// Blank metadata becomes no value instead of an empty string, which lets run() fall back with
// value_or.
std::optional<QString> usable(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = trimmed(*text);
    if (t.isEmpty())
        return std::nullopt;
    return t.left(kClipUnits);
}

// A string made up only of link or anchor markers is not empty, yet shows nothing; this test
// treats it as blank.
bool hasText(const QString &marked)
{
    return !trimmed(stripNavMarkers(marked)).isEmpty();
}

// Judges by the file name alone and never looks at the bytes. Both JPEG spellings give "jpg";
// other formats give no value and the caller skips the picture.
std::optional<QString> imageExtension(const QString &path)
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

// Captures everything after the keyword. The dot also matches line breaks, since an instruction
// may contain them.
const QRegularExpression &hyperlinkField()
{
    static const QRegularExpression re(QStringLiteral("^\\s*HYPERLINK\\b(.*)$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}
const QRegularExpression &fieldLocal()
{
    static const QRegularExpression re(QStringLiteral("\\\\l\\s+\"([^\"]*)\""));
    return re;
}
// Anchored at the start, so only a quoted string directly after HYPERLINK counts as the address.
// In \l "ch2" the switch comes first, so this does not match and fieldLocal() supplies the name.
const QRegularExpression &fieldUrl()
{
    static const QRegularExpression re(QStringLiteral("^\\s*\"([^\"]*)\""));
    return re;
}
// Expects an id already lowercased and freed of spaces, underscores and hyphens by
// docxHeadingLevel. The second group is the digit; "heading10" fails because exactly one digit
// must end the id. The leading ü is optional, so "berschrift1" matches too.
const QRegularExpression &headingStyle()
{
    static const QRegularExpression re(
        QString::fromUtf8("^(heading|ü?berschrift|titre|t[ií]tulo|заголовок|kop|rubrik|otsikko|nadpis|nagłówek|"
                          "başlık|标题|見出し|제목)\\s*([1-9])$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Carries the state of a single parse. The members fill up as run() proceeds and are not reset, so
// each document needs its own reader.
class DocxReader
{
public:
    DocxReader(const QByteArray &bytes, QString fallbackTitle, QString notesTitle, const BookParseLimits &limits,
               BookParseCancelled cancelled)
        : m_zip(openZip(bytes, limits)), m_cancelled(std::move(cancelled)), m_fallbackTitle(std::move(fallbackTitle)),
          m_notesTitle(std::move(notesTitle)), m_maxSections(limits.maxSections)
    {
    }

    LocalImportResult run();

private:
    // Static because it runs while the members are still being initialised. It turns archive
    // errors into DocxMalformedError, so callers meet one type for a broken file.
    static ZipArchive openZip(const QByteArray &bytes, const BookParseLimits &limits)
    {
        try {
            return ZipArchive::fromBytes(bytes, limits);
        } catch (const ZipError &e) {
            throw DocxMalformedError((e.kind == ZipError::Decode ? QStringLiteral("zip decode: ")
                                                                 : QStringLiteral("zip: "))
                                     + e.message);
        }
    }

    // The entry's bytes; an entry without readable bytes is empty. A cap passed is an error, never a
    // silently shortened book.
    std::optional<QByteArray> readEntry(const QString &name)
    {
        const ZipArchive::Entry *e = m_zip.find(name);
        if (!e)
            return std::nullopt;
        try {
            return m_zip.read(*e).value_or(QByteArray());
        } catch (const ZipError &err) {
            throw DocxMalformedError(QStringLiteral("zip: ") + err.message);
        }
    }

    // A part decoded as lenient UTF-8 and parsed; an empty string on success, else the parser's message.
    static QString parsePart(pugi::xml_document &doc, const QByteArray &bytes)
    {
        return xmlu::parse(doc, bytes);
    }

    void readCore();
    void readRelationships();
    QHash<QString, pugi::xml_node> readNotes(pugi::xml_document &doc, const QString &part, const char *element);

    void walkBody(const pugi::xml_node &body);
    void walkParagraph(const pugi::xml_node &p);
    QString paragraphText(const pugi::xml_node &p);
    static std::optional<int> headingLevel(const pugi::xml_node &p);

    std::optional<QString> hyperlinkTarget(const pugi::xml_node &n) const;
    std::optional<QString> fieldTarget(const QString &instruction) const;
    const NoteRef *noteRef(bool footnote, const QString &id);

    QList<LocalImportSection> sectionsByHeadingStyle();
    QList<LocalImportSection> sectionsByText();

    ZipArchive m_zip;
    BookParseCancelled m_cancelled;
    QString m_fallbackTitle, m_notesTitle;
    qint64 m_maxSections;
    std::optional<QString> m_coreTitle, m_coreCreator;
    QHash<QString, QString> m_external, m_internal;
    // The node maps below and the nodes in m_notes point into these two documents, so they are
    // members and live as long as the reader.
    pugi::xml_document m_footnotesDoc, m_endnotesDoc;
    QHash<QString, pugi::xml_node> m_footnotes, m_endnotes;
    std::vector<NoteRef> m_notes;  // in order of first reference
    // Maps a key to an index into m_notes. An index stays right when the vector grows, where a
    // stored pointer would not.
    QHash<QString, qsizetype> m_noteByKey;
    QList<LocalTocEntry> m_toc;
    QList<DocxBlock> m_blocks;
    // Element visits left. It starts at 0, so run() must set it before anything calls spend().
    qint64 m_budget = 0;

    // Table cells, content controls and notes read every paragraph below them, so paragraphs inside
    // nested tables (or paragraphs nested in paragraphs) are read again for each level around them. A
    // document built to multiply that work is refused once the element visits pass a fixed multiple of
    // its size, instead of running for minutes.
    // Every element walked; the cancel flag is asked every 256 of them.
    void spend()
    {
        // Counts down by one for each visit and throws when the allowance is used up. The mask
        // test below is true once in 256 steps, which keeps the cancel check cheap.
        if (--m_budget < 0)
            throw DocxMalformedError(QStringLiteral("content nested too deeply"));
        if ((m_budget & 255) == 0)
            throwIfParseCancelled(m_cancelled);
    }
    // Counts without calling spend(), because its result is what the budget is computed from.
    static qint64 elementCount(const pugi::xml_node &root)
    {
        qint64 count = 0;
        xmlu::forEachElement(root, [&](const pugi::xml_node &) {
            ++count;
            return true;
        });
        return count;
    }
};

// Optional data: a missing or unparsable part leaves title and creator unset, and run() then uses
// the fallback title and no author.
void DocxReader::readCore()
{
    const std::optional<QByteArray> bytes = readEntry(QStringLiteral("docProps/core.xml"));
    if (!bytes)
        return;
    pugi::xml_document doc;
    if (!parsePart(doc, *bytes).isEmpty())
        return;
    m_coreTitle = textOf(xmlu::firstByLocalName(doc, "title"));
    m_coreCreator = textOf(xmlu::firstByLocalName(doc, "creator"));
}

// Sorts relationship targets into outside links and archive paths, keyed by id. Without this part
// the book still parses, but pictures and links that go through an id are lost.
void DocxReader::readRelationships()
{
    const std::optional<QByteArray> bytes = readEntry(QStringLiteral("word/_rels/document.xml.rels"));
    if (!bytes)
        return;
    pugi::xml_document doc;
    if (!parsePart(doc, *bytes).isEmpty())
        return;
    static const QRegularExpression dotSlash(QStringLiteral("^\\./"));
    xmlu::forEachElement(doc, [&](const pugi::xml_node &n) {
        if (!isLocal(localOf(n.name()), "Relationship"))
            return true;
        const pugi::xml_attribute id = n.attribute("Id"), target = n.attribute("Target");
        if (!id || !target)
            return true;
        const QString idText = QString::fromUtf8(id.value());
        QString t = stripNonCharacters(QString::fromUtf8(target.value()));
        // A missing TargetMode reads as an empty string in pugixml, so strcmp is given a valid
        // pointer and the target counts as internal.
        if (std::strcmp(n.attribute("TargetMode").value(), "External") == 0) {
            m_external.insert(idText, t);
        } else if (t.startsWith(u'/')) {
            // Archive names carry no leading slash, so "/word/media/a.png" becomes
            // "word/media/a.png".
            m_internal.insert(idText, t.mid(1));
        } else {
            // Other targets are relative to the folder of document.xml: "media/a.png" and
            // "./media/a.png" both become "word/media/a.png".
            t.remove(dotSlash);
            m_internal.insert(idText, QStringLiteral("word/") + t);
        }
        return true;
    });
}

// Maps note ids to nodes inside doc, so doc must outlive the result. A missing or unparsable part
// gives an empty map, and references to its notes then leave no trace in the text.
QHash<QString, pugi::xml_node> DocxReader::readNotes(pugi::xml_document &doc, const QString &part,
                                                      const char *element)
{
    QHash<QString, pugi::xml_node> notes;
    const std::optional<QByteArray> bytes = readEntry(part);
    if (!bytes || !parsePart(doc, *bytes).isEmpty())
        return notes;
    xmlu::forEachElement(doc, [&](const pugi::xml_node &n) {
        if (!isLocal(localOf(n.name()), element))
            return true;
        const std::optional<QString> id = wAttr(n, "w:id", "id");
        const std::optional<QString> type = wAttr(n, "w:type", "type");
        // Entries of another type, such as separator lines, are not real notes. If an id occurs
        // twice, the later element replaces the earlier one.
        if (id && (!type || *type == QLatin1String("normal")))
            notes.insert(*id, n);
        return true;
    });
    return notes;
}

// An external relationship decides before the anchor does: if its target is not one to keep, the
// element gets no link even when an anchor is present. An id not found among the external targets
// falls through to the anchor.
std::optional<QString> DocxReader::hyperlinkTarget(const pugi::xml_node &n) const
{
    const std::optional<QString> anchor = wAttr(n, "w:anchor", "anchor");
    pugi::xml_attribute rid = n.attribute("r:id");
    if (!rid)
        rid = xmlu::attrByLocalName(n, "id");
    if (rid) {
        auto it = m_external.constFind(QString::fromUtf8(rid.value()));
        if (it != m_external.constEnd()) {
            if (isKeptExternalTarget(*it))
                return *it;
            return std::nullopt;
        }
    }
    if (anchor && !anchor->isEmpty())
        return kDocxPrefix + *anchor;
    return std::nullopt;
}

// Reads the instruction of a HYPERLINK field. For HYPERLINK \l "ch2" no quoted address follows the
// keyword, so the \l name is used and the target is "docx#ch2". A non-empty address takes
// precedence, and the \l name is then ignored.
std::optional<QString> DocxReader::fieldTarget(const QString &instruction) const
{
    const QRegularExpressionMatch m = hyperlinkField().match(instruction);
    if (!m.hasMatch())
        return std::nullopt;
    const QString rest = m.captured(1);
    const QRegularExpressionMatch local = fieldLocal().match(rest);
    const QRegularExpressionMatch url = fieldUrl().match(rest);
    const QString address = url.hasMatch() ? url.captured(1) : QString();
    if (!address.isEmpty()) {
        if (isKeptExternalTarget(address))
            return address;
        return std::nullopt;
    }
    const QString name = local.hasMatch() ? local.captured(1) : QString();
    if (!name.isEmpty())
        return kDocxPrefix + name;
    return std::nullopt;
}

// Gives a note its number on first citation and returns the same entry for later ones. The first
// note cited gets number 1 at index 0, and footnotes and endnotes share one count. An id without a
// note gives null. The pointer holds only until the next new note, because push_back can move the
// vector.
const NoteRef *DocxReader::noteRef(bool footnote, const QString &id)
{
    // Footnotes and endnotes have separate id spaces; the "~fn" and "~en" parts keep footnote 2
    // and endnote 2 apart.
    const QString key = kDocxPrefix + (footnote ? QStringLiteral("~fn") : QStringLiteral("~en")) + id;
    auto seen = m_noteByKey.constFind(key);
    if (seen != m_noteByKey.constEnd())
        return &m_notes[size_t(*seen)];
    const QHash<QString, pugi::xml_node> &map = footnote ? m_footnotes : m_endnotes;
    auto it = map.constFind(id);
    if (it == map.constEnd())
        return nullptr;
    m_notes.push_back({key, int(m_notes.size()) + 1, *it});
    m_noteByKey.insert(key, qsizetype(m_notes.size()) - 1);
    return &m_notes.back();
}

// Looks only at direct children, pPr and then pStyle, so the style of a paragraph nested deeper is
// not taken for this one. The first pStyle with a value decides, even if it names no heading.
std::optional<int> DocxReader::headingLevel(const pugi::xml_node &p)
{
    for (pugi::xml_node ppr = p.first_child(); ppr; ppr = ppr.next_sibling()) {
        if (ppr.type() != pugi::node_element || !isLocal(localOf(ppr.name()), "pPr"))
            continue;
        for (pugi::xml_node s = ppr.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || !isLocal(localOf(s.name()), "pStyle"))
                continue;
            if (std::optional<QString> val = wAttr(s, "w:val", "val"))
                return docxHeadingLevel(*val);
        }
    }
    return std::nullopt;
}

// The text of one paragraph with its links, anchors and note references as markers. The walk keeps its
// own stack, so a paragraph nested thousands of elements deep costs no call depth.
QString DocxReader::paragraphText(const pugi::xml_node &p)
{
    // One open complex field. Fields can nest, so they are kept on a stack, and text between begin
    // and separate is gathered here because an instruction may be split over several runs.
    struct Field
    {
        QString instruction;
        bool linkOpen = false;
    };
    // One level of the walk: the next sibling to visit, and whether leaving the level must close a
    // link opened for its parent element.
    struct Frame
    {
        pugi::xml_node next;
        bool closeLink;
    };
    QString buf;
    std::vector<Field> fields;
    std::vector<Frame> stack{{p.first_child(), false}};
    const QString close{QChar(navmark::kLinkClose)};

    while (!stack.empty()) {
        if (!stack.back().next) {
            if (stack.back().closeLink)
                buf += close;
            stack.pop_back();
            continue;
        }
        // The cursor moves on before a child frame is pushed: after push_back, back() is the
        // child, and the vector may have been reallocated.
        const pugi::xml_node n = stack.back().next;
        stack.back().next = n.next_sibling();
        if (n.type() != pugi::node_element)
            continue;
        spend();
        const char *local = localOf(n.name());
        if (isLocal(local, "t")) {
            buf += stripNonCharacters(xmlu::innerText(n));
        } else if (isLocal(local, "tab")) {
            buf += u'\t';
        } else if (isLocal(local, "br") || isLocal(local, "cr")) {
            buf += u'\n';
        } else if (isLocal(local, "instrText")) {
            // Instruction text never reaches the output, and outside an open field it is dropped.
            if (!fields.empty())
                fields.back().instruction += stripNonCharacters(xmlu::innerText(n));
        } else if (isLocal(local, "fldChar")) {
            const QString type = wAttr(n, "w:fldCharType", "fldCharType").value_or(QString());
            if (type == QLatin1String("begin")) {
                fields.push_back({});
            } else if (type == QLatin1String("separate")) {
                if (!fields.empty()) {
                    // At the separator the instruction is complete and the visible result begins,
                    // so this is the place to open the link. Fields that are not links, such as
                    // page numbers, keep their result as plain text.
                    if (std::optional<QString> target = fieldTarget(fields.back().instruction)) {
                        buf += navLinkOpenMarker(*target);
                        fields.back().linkOpen = true;
                    }
                }
            } else if (type == QLatin1String("end")) {
                // An end without a begin in this paragraph is ignored, as happens when a field
                // spans several paragraphs.
                if (!fields.empty()) {
                    if (fields.back().linkOpen)
                        buf += close;
                    fields.pop_back();
                }
            }
        } else if (isLocal(local, "fldSimple") || isLocal(local, "hyperlink")) {
            const std::optional<QString> target = isLocal(local, "hyperlink")
                ? hyperlinkTarget(n)
                : fieldTarget(wAttr(n, "w:instr", "instr").value_or(QString()));
            if (target)
                buf += navLinkOpenMarker(*target);
            // The children are walked even when there is no target, so the words of a dropped link
            // stay in the text.
            stack.push_back({n.first_child(), bool(target)});
        } else if (isLocal(local, "bookmarkStart")) {
            const std::optional<QString> name = wAttr(n, "w:name", "name");
            // Word sets _GoBack itself to remember the last editing position; it is not a place in
            // the book.
            if (name && !name->isEmpty() && *name != QLatin1String("_GoBack"))
                buf += navAnchorMarker(kDocxPrefix + *name);
        } else if (isLocal(local, "footnoteReference") || isLocal(local, "endnoteReference")) {
            const std::optional<QString> id = wAttr(n, "w:id", "id");
            if (const NoteRef *ref = id ? noteRef(isLocal(local, "footnoteReference"), *id) : nullptr) {
                // The link goes to the note's key, the same string run() uses for the anchor in
                // the notes section. The third note cited reads "[3]".
                buf += navLinkOpenMarker(ref->key, true);
                buf += u'[' + QString::number(ref->number) + u']';
                buf += close;
            }
        } else if (isLocal(local, "delText") || isLocal(local, "drawing") || isLocal(local, "pict")
                   || isLocal(local, "footnoteRef") || isLocal(local, "endnoteRef")) {
            // Deleted text, graphics with their text boxes, and the number mark inside a note.
        } else {
            // Any other element is transparent: runs, insertions and nested paragraphs add nothing
            // themselves, but their children are read.
            stack.push_back({n.first_child(), false});
        }
    }
    // Closes links whose field has no end in this paragraph, so each opened marker has its partner
    // before the text is split and joined.
    for (const Field &f : fields)
        if (f.linkOpen)
            buf += close;

    QStringList lines;
    for (const QString &raw : buf.split(u'\n')) {
        QString line;
        // Lines with markers need the marker-aware collapse. The others are handled here: each run
        // of spaces, tabs and no-break spaces becomes one space, so "a", tab, space, "b" gives "a
        // b".
        if (hasNavMarkers(raw)) {
            line = collapseMarkedParagraph(raw);
        } else {
            line.reserve(raw.size());
            bool inSpace = false;
            for (QChar c : raw) {
                const bool space = c == u' ' || c == u'\t' || c == QChar(0xA0);
                if (space && inSpace)
                    continue;
                line += space ? QChar(u' ') : c;
                inSpace = space;
            }
            line = trimmed(line);
        }
        if (!line.isEmpty())
            lines.append(line);
    }
    return joinMarkedParagraphs(lines, QStringLiteral("\n"));
}

// Appends the paragraph's pictures first, then its text, so a picture always precedes the words of
// its own paragraph. A picture with an unknown id, an unsupported extension or no bytes is skipped
// and the walk goes on.
void DocxReader::walkParagraph(const pugi::xml_node &p)
{
    xmlu::forEachElement(p, [&](const pugi::xml_node &n) {
        spend();
        if (!isLocal(localOf(n.name()), "blip"))
            return true;
        pugi::xml_attribute embed = n.attribute("r:embed");
        if (!embed)
            embed = xmlu::attrByLocalName(n, "embed");
        auto path = embed ? m_internal.constFind(QString::fromUtf8(embed.value())) : m_internal.constEnd();
        if (path == m_internal.constEnd())
            return true;
        const std::optional<QString> ext = imageExtension(*path);
        if (!ext)
            return true;
        std::optional<QByteArray> bytes = readEntry(*path);
        if (!bytes || bytes->isEmpty())
            return true;
        DocxBlock b;
        // This constructor copies the bytes, so the block owns its buffer.
        b.image = LocalImportImage{QByteArray(bytes->constData(), bytes->size()), *ext};
        m_blocks.append(std::move(b));
        return true;
    });

    QString text = paragraphText(p);
    if (text.isEmpty())
        return;
    const std::optional<int> level = headingLevel(p);
    // Only levels 1 and 2 enter the table of contents, at depths 0 and 1; a title style, level 0,
    // gets no entry.
    if (level && (*level == 1 || *level == 2)) {
        const QString title = clip(stripNavMarkers(text));
        if (!title.isEmpty()) {
            // Numbered by the current length of the list, so ids are unique: the first heading is
            // "docx#~h0", the next "docx#~h1". The same id goes in front of the text as an anchor
            // for the entry to point at.
            const QString id = kDocxPrefix + QStringLiteral("~h") + QString::number(m_toc.size());
            m_toc.append({title, *level - 1, id});
            text.prepend(navAnchorMarker(id));
        }
    }
    DocxBlock b;
    b.text = text;
    b.level = level;
    m_blocks.append(std::move(b));
}

// Handles paragraphs, tables and content controls that are direct children of the body and passes
// over the rest. Blocks are appended in document order, which the sectioning relies on.
void DocxReader::walkBody(const pugi::xml_node &body)
{
    for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char *local = localOf(child.name());
        if (isLocal(local, "p")) {
            throwIfParseCancelled(m_cancelled);
            walkParagraph(child);
        } else if (isLocal(local, "tbl")) {
            xmlu::forEachElement(child, [&](const pugi::xml_node &tr) {
                spend();
                if (!isLocal(localOf(tr.name()), "tr"))
                    return true;
                QStringList cells;
                // Takes only the row's own cells, then all paragraphs at any depth inside each.
                // Paragraphs of a cell are joined with a space, and empty cells are left out.
                for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling()) {
                    if (tc.type() != pugi::node_element || !isLocal(localOf(tc.name()), "tc"))
                        continue;
                    QStringList paragraphs;
                    xmlu::forEachElement(tc, [&](const pugi::xml_node &p) {
                        spend();
                        if (isLocal(localOf(p.name()), "p")) {
                            const QString t = paragraphText(p);
                            if (!t.isEmpty())
                                paragraphs.append(t);
                        }
                        return true;
                    });
                    const QString cell = paragraphs.join(u' ');
                    if (!cell.isEmpty())
                        cells.append(cell);
                }
                // A row becomes one text block without a level: cells "A" and "B" give "A · B".
                // Rows whose cells hold only markers are dropped.
                if (std::any_of(cells.cbegin(), cells.cend(), hasText)) {
                    DocxBlock b;
                    b.text = cells.join(QString::fromUtf8(" \xC2\xB7 "));
                    m_blocks.append(std::move(b));
                }
                return true;
            });
        } else if (isLocal(local, "sdt")) {
            xmlu::forEachElement(child, [&](const pugi::xml_node &p) {
                spend();
                if (isLocal(localOf(p.name()), "p"))
                    walkParagraph(p);
                return true;
            });
        }
    }
}

// Gathers lines into one text block until a picture or the end of the section interrupts them. It
// writes into the caller's list, which must outlive it, and the destructor does not flush, so the
// caller has to call flush() last.
class SectionBuilder
{
public:
    explicit SectionBuilder(QList<LocalImportBlock> &out) : m_out(out) {}
    void addLine(const QString &line) { m_pending.append(line); }
    void addImage(const LocalImportImage &image)
    {
        // Waiting text goes out first; otherwise the picture would land ahead of lines that came
        // before it.
        flush();
        m_out.append(LocalImportBlock::ofImage(image));
    }
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        const QString joined = joinMarkedParagraphs(m_pending);
        if (hasText(joined))
            m_out.append(navTextBlock(joined));
        m_pending.clear();
    }

private:
    QList<LocalImportBlock> &m_out;
    QStringList m_pending;
};

// Needs at least two headings of level 1 or 2, since one alone does not divide a book; otherwise
// the text decides. Title paragraphs do not count.
QList<LocalImportSection> DocxReader::sectionsByHeadingStyle()
{
    QList<qsizetype> headings;
    for (qsizetype i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].level && (*m_blocks[i].level == 1 || *m_blocks[i].level == 2))
            headings.append(i);
    if (headings.size() < 2)
        return sectionsByText();
    // A section per heading, each held with its blocks until the book is stored.
    if (headings.size() > m_maxSections)
        throw DocxMalformedError(QStringLiteral("too many sections"));

    QList<LocalImportSection> sections;
    // Builds one section from the blocks in the half-open range from..to. The lead carries the
    // anchors of a title or heading whose words have moved into the section title, so links to it
    // still find a target. A section that ends up without blocks is not added.
    auto emitSection = [&](const QString &title, qsizetype from, qsizetype to, const QString &lead, bool skipTitles) {
        LocalImportSection section{title, {}};
        SectionBuilder builder(section.blocks);
        if (!lead.isEmpty())
            builder.addLine(lead);
        for (qsizetype i = from; i < to; ++i) {
            const DocxBlock &b = m_blocks[i];
            // An empty optional never equals 0, so ordinary paragraphs and pictures pass this
            // test.
            if (skipTitles && b.level == 0)
                continue;
            if (b.image)
                builder.addImage(*b.image);
            else if (!trimmed(*b.text).isEmpty())
                builder.addLine(*b.text);
        }
        builder.flush();
        if (!section.blocks.isEmpty())
            sections.append(std::move(section));
    };

    // Blocks before the first heading form an opening section, named after the first title-style
    // paragraph or left untitled. Title paragraphs are skipped in its body, so the name is not
    // repeated there.
    if (headings.first() > 0) {
        const DocxBlock *titleBlock = nullptr;
        for (qsizetype i = 0; i < headings.first() && !titleBlock; ++i)
            if (m_blocks[i].level == 0)
                titleBlock = &m_blocks[i];
        emitSection(titleBlock ? clip(stripNavMarkers(*titleBlock->text)) : QString(), 0, headings.first(),
             titleBlock ? anchorMarkersOf(*titleBlock->text) : QString(), true);
    }
    // Each heading owns the blocks up to the next one. With 10 blocks and headings at 3 and 7, the
    // bodies are 4 to 6 and 8 to 9.
    for (qsizetype h = 0; h < headings.size(); ++h) {
        const DocxBlock &heading = m_blocks[headings[h]];
        const qsizetype end = h + 1 < headings.size() ? headings[h + 1] : m_blocks.size();
        emitSection(clip(stripNavMarkers(*heading.text)), headings[h] + 1, end, anchorMarkersOf(*heading.text), false);
    }
    return sections;
}

// Splits on visible text and then puts markers and pictures back. marked and plain hold the same
// lines under the same index, with and without markers; the splitter sees plain lines, and each
// paragraph it returns is looked up in plain to fetch its marked form.
QList<LocalImportSection> DocxReader::sectionsByText()
{
    QStringList marked, plain;
    std::map<qsizetype, QList<LocalImportImage>> images;  // by the number of paragraphs before them
    for (const DocxBlock &b : m_blocks) {
        if (b.image) {
            // The key is the count of lines so far: a picture after two lines gets key 2 and is
            // released just before the line with index 2.
            images[marked.size()].append(*b.image);
            continue;
        }
        for (const QString &line : b.text->split(u'\n')) {
            const QString t = trimmed(line);
            if (t.isEmpty())
                continue;
            marked.append(t);
            // Appended even when empty, as for a line holding only an anchor; skipping it would
            // shift the indexes of the two lists.
            plain.append(trimmed(stripNavMarkers(t)));
        }
    }
    QStringList nonEmpty;
    for (const QString &p : plain)
        if (!p.isEmpty())
            nonEmpty.append(p);
    const QList<SectionText> split = autoSplitParagraphs(nonEmpty, [](int) { return QString(); });

    QList<LocalImportSection> sections;
    // No visible text: the pictures, if there are some, become a single untitled section in
    // document order. Without pictures the empty list makes run() throw.
    if (split.isEmpty()) {
        if (images.empty())
            return sections;
        LocalImportSection only;
        for (const auto &[pos, list] : images)
            for (const LocalImportImage &image : list)
                only.blocks.append(LocalImportBlock::ofImage(image));
        sections.append(std::move(only));
        return sections;
    }

    // Shared by all sections and only ever moving forward, so repeated lines match in order. With
    // plain lines "a", "", "b", "a", the first "a" takes index 0, "b" takes 2 and the second "a"
    // takes 3.
    qsizetype cursor = 0;
    for (const SectionText &s : split) {
        LocalImportSection section{s.title, {}};
        SectionBuilder builder(section.blocks);
        // Emits the pictures waiting at a position, after the text gathered so far. Erasing them
        // keeps the final loop from adding them a second time.
        auto release = [&](qsizetype pos) {
            auto it = images.find(pos);
            if (it == images.end())
                return;
            builder.flush();
            for (const LocalImportImage &image : it->second)
                section.blocks.append(LocalImportBlock::ofImage(image));
            images.erase(it);
        };
        for (const QString &paragraph : s.paragraphs) {
            qsizetype found = -1;
            for (qsizetype i = cursor; i < plain.size(); ++i)
                if (plain[i] == paragraph) {
                    found = i;
                    break;
                }
            // A paragraph with no equal line ahead is added as it came back, without markers, and
            // the cursor stays where it was.
            if (found < 0) {
                builder.addLine(paragraph);
                continue;
            }
            QString lead;
            // Lines passed over on the way to the match, such as those with only an anchor, give
            // up their pictures here and hand their anchors to the matched paragraph.
            for (qsizetype i = cursor; i < found; ++i) {
                release(i);
                lead += anchorMarkersOf(marked[i]);
            }
            release(found);
            builder.addLine(lead + marked[found]);
            cursor = found + 1;
        }
        builder.flush();
        sections.append(std::move(section));
    }
    // Pictures after the last matched line are still waiting and close the final section. There is
    // one, because split was not empty.
    for (const auto &[pos, list] : images)
        for (const LocalImportImage &image : list)
            sections.last().blocks.append(LocalImportBlock::ofImage(image));
    return sections;
}

// The order matters: relationships and notes must be loaded before the body walk, which looks them
// up, and notes are rendered after it, once their numbers are known.
LocalImportResult DocxReader::run()
{
    const std::optional<QByteArray> main = readEntry(QStringLiteral("word/document.xml"));
    if (!main)
        throw DocxMalformedError(QStringLiteral("missing word/document.xml"));
    pugi::xml_document doc;
    if (const QString error = parsePart(doc, *main); !error.isEmpty())
        throw DocxMalformedError(QStringLiteral("document.xml: ") + error);
    const pugi::xml_node body = xmlu::firstByLocalName(doc, "body");
    if (!body)
        throw DocxMalformedError(QStringLiteral("missing w:body"));

    readCore();
    readRelationships();
    m_footnotes = readNotes(m_footnotesDoc, QStringLiteral("word/footnotes.xml"), "footnote");
    m_endnotes = readNotes(m_endnotesDoc, QStringLiteral("word/endnotes.xml"), "endnote");

    // Allows 16 visits per element plus a fixed million, so small files are never refused for
    // ordinary nesting. 10,000 elements give 160,000 + 1,000,000 = 1,160,000 visits.
    m_budget = 16 * (elementCount(doc) + elementCount(m_footnotesDoc) + elementCount(m_endnotesDoc)) + 1000000;
    walkBody(body);
    // A block without an image always has text, so the dereference holds. Blocks with only markers
    // do not count as content.
    const bool anyContent = std::any_of(m_blocks.cbegin(), m_blocks.cend(),
                                        [](const DocxBlock &b) { return b.image || hasText(*b.text); });
    if (!anyContent)
        throw DocxMalformedError(QStringLiteral("no readable content"));
    QList<LocalImportSection> sections = sectionsByHeadingStyle();
    if (sections.isEmpty())
        throw DocxMalformedError(QStringLiteral("no readable content"));

    // Rendering a note can cite a further note, which joins the list while it is being read.
    QStringList noteParagraphs;
    // paragraphText can append to m_notes and move its storage, so the loop goes by index, reads
    // the size anew each time and copies the fields it needs instead of keeping a reference.
    for (size_t i = 0; i < m_notes.size(); ++i) {
        const pugi::xml_node element = m_notes[i].element;
        const QString key = m_notes[i].key;
        const int number = m_notes[i].number;
        QStringList paragraphs;
        xmlu::forEachElement(element, [&](const pugi::xml_node &p) {
            spend();
            if (isLocal(localOf(p.name()), "p")) {
                const QString t = paragraphText(p);
                if (!stripNavMarkers(t).isEmpty())
                    paragraphs.append(t);
            }
            return true;
        });
        if (paragraphs.isEmpty())
            continue;
        // Only the first paragraph gets the anchor and the number, for example "[3] ", matching
        // the reference in the text. A note without visible text is left out, but its number is
        // not given to another.
        paragraphs.first().prepend(navAnchorMarker(key, true) + u'[' + QString::number(number) + QStringLiteral("] "));
        noteParagraphs += paragraphs;
    }
    if (!noteParagraphs.isEmpty())
        sections.append({m_notesTitle, {navTextBlock(joinMarkedParagraphs(noteParagraphs))}});

    LocalImportResult result;
    result.title = usable(m_coreTitle).value_or(m_fallbackTitle);
    result.author = usable(m_coreCreator);
    result.sections = std::move(sections);
    result.toc = m_toc;
    return result;
}

}  // namespace

// Lowercases the id and removes separators before matching: "Heading_1" becomes "heading1" and
// gives 1. Title styles give 0. Levels 3 to 9 match the pattern but return no value, so those
// paragraphs are treated as body text.
std::optional<int> docxHeadingLevel(const QString &styleId)
{
    static const QRegularExpression strip(QStringLiteral("[\\s_\\-]"), QRegularExpression::UseUnicodePropertiesOption);
    QString id = styleId.trimmed().toLower();
    id.remove(strip);
    if (id == QLatin1String("title") || id == QLatin1String("titel") || id == QLatin1String("titre")
        || id == QString::fromUtf8("título"))
        return 0;
    const QRegularExpressionMatch m = headingStyle().match(id);
    if (!m.hasMatch())
        return std::nullopt;
    const int level = m.captured(2).toInt();
    if (level == 1 || level == 2)
        return level;
    return std::nullopt;
}

LocalImportResult parseDocxBytes(const QByteArray &bytes, const QString &fallbackTitle, const QString &notesTitle,
                                 const BookParseLimits &limits, const BookParseCancelled &cancelled)
{
    DocxReader reader(bytes, fallbackTitle, notesTitle, limits, cancelled);
    return reader.run();
}

LocalImportResult parseDocxFile(const QString &path, const QString &fallbackTitle, const QString &notesTitle,
                                const BookParseLimits &limits, const BookParseCancelled &cancelled)
{
    // The callback throws, so an oversized file is reported with the same exception type as a
    // damaged one.
    const QByteArray bytes = readBookFile(path, limits.maxDocxFileBytes, [] {
        throw DocxMalformedError(QStringLiteral("file too large"));
    });
    return parseDocxBytes(bytes, fallbackTitle, notesTitle, limits, cancelled);
}

// Parameters are taken by value because a coroutine can outlive the caller's arguments once it
// suspends. The worker lambda makes its own copies as well, so it does not depend on this frame
// for them.
QCoro::Task<LocalImportResult> parseDocxAtPath(QString path, QString fallbackTitle, QString notesTitle,
                                               BookParseLimits limits, BookParseCancelled cancelled)
{
    auto task = runBookWorker([path, fallbackTitle, notesTitle, limits, cancelled] {
        return parseDocxFile(path, fallbackTitle, notesTitle, limits, cancelled);
    });
    LocalImportResult result = co_await task;
    co_return result;
}
