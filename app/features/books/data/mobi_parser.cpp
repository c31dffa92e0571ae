/*
 * Turns the bytes of a MOBI or PRC book into titled sections made of text and picture blocks.
 * Control runs from parseMobiAtPath through parseMobiFile to parseMobiBytes, which cuts the bytes
 * into records, reads record 0 as the header, then unpacks, joins and decodes the text records.
 * The resulting HTML goes through linkFilepos and then sectionsFromHtml; that order matters
 * because filepos targets are byte offsets into the text as it was stored. Records and header
 * entries are views into one byte array that must outlive them. A broken structure ends the parse
 * with an exception, while a picture that cannot be resolved just drops out.
 */
#include "features/books/data/mobi_parser.h"

#include "features/books/data/book_file_io.h"
#include "features/books/data/html_to_plain.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/text_decoding.h"
#include "features/books/data/text_sectioning.h"
#include "features/books/domain/book_nav.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Big-endian read with no bounds check of its own: the caller must already know that at + 1 lies
// inside the view. The bytes 12 34 (hex) give 0x1234.
quint32 be16(QByteArrayView b, qsizetype at) { return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]); }
quint32 be32(QByteArrayView b, qsizetype at) { return (be16(b, at) << 16) | be16(b, at + 2); }

// Decides by the leading bytes, not by a declared type; nullopt means the record is not a picture
// the app keeps.
std::optional<QString> imageExt(QByteArrayView b)
{
    // Eight bytes cover the slices of the JPEG, PNG and GIF tests; WEBP looks further in and has
    // its own length test.
    if (b.size() < 8)
        return std::nullopt;
    if (b.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (quint8(b[0]) == 0x89 && b.sliced(1, 3) == "PNG")
        return QStringLiteral("png");
    if (b.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (b.size() >= 12 && b.startsWith("RIFF") && b.sliced(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return std::nullopt;
}

// Digits run 0-9 then A-V, in either case, so "0010" is 32 and "000A" is 10. Any other character
// gives nullopt.
std::optional<qint64> base32(const QString &text)
{
    qint64 value = 0;
    for (QChar c : text.toUpper()) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'V')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        // Checked before multiplying, because signed overflow is undefined. The largest value let
        // through becomes exactly the 64-bit maximum when the next digit is 31.
        if (value > (std::numeric_limits<qint64>::max() >> 5))
            return std::nullopt;
        value = value * 32 + digit;
    }
    return value;
}

QRegularExpression ci(const QString &pattern, QRegularExpression::PatternOptions more = {})
{
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption | more);
    re.optimize();
    return re;
}

// Rules for which link targets survive the HTML conversion: "#fp120" becomes "mobi#fp120", kept
// external targets pass unchanged, and everything else, a bare "#" included, loses its link.
const HtmlLinkScope &linkScope()
{
    static const HtmlLinkScope scope{QStringLiteral("mobi"), [](const QString &href) -> std::optional<QString> {
                                         if (href.startsWith(u'#') && href.size() > 1)
                                             return QStringLiteral("mobi") + href;
                                         if (isKeptExternalTarget(href))
                                             return href;
                                         return std::nullopt;
                                     }};
    return scope;
}

// Makes filepos links work as ordinary HTML links in two passes: first an anchor named after each
// distinct byte offset is inserted, then each filepos attribute is rewritten to point at that
// name. textBytes must be the exact bytes html was decoded from.
QString linkFilepos(const QString &html, QByteArrayView textBytes, bool isUtf8)
{
    // The 0* swallows leading zeros but leaves at least one digit, so 0000123 is captured as 123
    // and 000 as 0. That is what makes the link text equal to the anchor id, which is printed from
    // a number.
    static const QRegularExpression filepos = ci(QStringLiteral("filepos\\s*=\\s*['\"]?0*(\\d+)['\"]?"));
    QList<qint64> targets;
    QSet<qint64> seen;
    QRegularExpressionMatchIterator it = filepos.globalMatch(html);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 v = it.next().capturedView(1).toLongLong(&ok);
        // A number too large for 64 bits points nowhere, like any other out-of-range target.
        if (ok && v <= textBytes.size() && !seen.contains(v)) {
            seen.insert(v);
            targets.append(v);
        }
    }
    if (targets.isEmpty())
        return html;
    // The UTF-8 walk below passes over the bytes once and needs the targets in ascending order.
    std::sort(targets.begin(), targets.end());
    QList<std::pair<qsizetype, qint64>> positions;  // (position, target)
    if (isUtf8) {
        qsizetype ti = 0;
        qsizetype units = 0;
        // Runs one step past the last byte so that a target equal to the text's length still gets
        // a position.
        for (qint64 off = 0; off <= textBytes.size() && ti < targets.size(); ++off) {
            // Records the units counted before this byte. A target in the middle of a character
            // lands just after it, since its lead byte has been counted already.
            while (ti < targets.size() && targets[ti] == off)
                positions.append({units, targets[ti++]});
            if (off < textBytes.size()) {
                // QString positions count UTF-16 units: a lead byte of a one- to three-byte
                // character adds 1, a four-byte lead adds 2 for its surrogate pair, and
                // continuation bytes add 0. With "é<" a target of 2 therefore becomes position 1.
                const quint8 b = quint8(textBytes[off]);
                units += b < 0x80 || (b >= 0xC0 && b <= 0xEF) ? 1 : b >= 0xF0 ? 2 : 0;
            }
        }
    } else {
        // In a single-byte code page the byte offset is already the character position.
        for (qint64 t : targets)
            positions.append({qsizetype(t), t});
    }
    for (auto &[pos, target] : positions) {
        // Lenient decoding may yield a different length than the count above, so the position is
        // forced into range before it is used as an index.
        pos = std::clamp<qsizetype>(pos, 0, html.size());
        // Steps over whole tags that start at the target. An anchor aimed at a page break thus
        // falls into the part after the break, and one aimed at a heading falls inside the
        // heading.
        while (pos < html.size() && html[pos] == u'<') {
            const qsizetype gt = html.indexOf(u'>', pos);
            if (gt < 0)
                break;
            pos = gt + 1;
        }
    }
    // Stepping over a tag can carry one target past another that pointed inside the same tag, and
    // the copying below needs ascending positions.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QString out;
    out.reserve(html.size() + positions.size() * 24);
    qsizetype last = 0;
    for (const auto &[pos, target] : positions) {
        out += QStringView(html).mid(last, pos - last);
        out += QStringLiteral("<a id=\"fp%1\"></a>").arg(target);
        last = pos;
    }
    out += QStringView(html).mid(last);

    // The attributes are rewritten after the anchors are in, because this changes lengths and
    // would invalidate the positions computed on the original html.
    QString rewritten;
    rewritten.reserve(out.size());
    last = 0;
    it = filepos.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        rewritten += QStringView(out).mid(last, m.capturedStart() - last);
        rewritten += QStringLiteral("href=\"#fp") + m.captured(1) + u'"';
        last = m.capturedEnd();
    }
    rewritten += QStringView(out).mid(last);
    return rewritten;
}

// Cuts the HTML into sections: pictures are swapped for slots, the text is split at breaks and
// headings, and each part becomes plain text with navigation markers. Then either the headings or
// the text size decide the sections, and the slots turn back into picture blocks. imageFor maps
// the number in an img tag to a picture or nullopt; an empty result means no readable text.
QList<LocalImportSection> sectionsFromHtml(QString html, qint64 maxSections,
                                           const std::function<std::optional<LocalImportImage>(qint64)> &imageFor)
{
    // 1. Pictures become numbered slots between U+0001 characters.
    static const QRegularExpression img = ci(QStringLiteral("<\\s*img\\b[^>]*>"));
    static const QRegularExpression recIndex = ci(QStringLiteral("recindex\\s*=\\s*['\"]?\\s*(\\d+)"));
    static const QRegularExpression kindleEmbed = ci(QStringLiteral("kindle:embed:([0-9A-V]+)"));
    QList<LocalImportImage> images;
    {
        // An img match must end in '>', so nothing past the last one can match, and a tail full of
        // unclosed tags is not searched.
        const qsizetype limit = html.lastIndexOf(u'>') + 1;
        QString out;
        qsizetype last = 0;
        QRegularExpressionMatchIterator it = img.globalMatch(QStringView(html).left(limit));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(html).mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            // recindex is a decimal number and wins when both forms are present; kindle:embed is
            // read as base 32.
            const QString tag = m.captured(0);
            std::optional<qint64> number;
            if (const QRegularExpressionMatch r = recIndex.match(tag); r.hasMatch()) {
                bool ok = false;
                const qint64 v = r.capturedView(1).toLongLong(&ok);
                if (ok)
                    number = v;
            } else if (const QRegularExpressionMatch k = kindleEmbed.match(tag); k.hasMatch()) {
                number = base32(k.captured(1));
            }
            std::optional<LocalImportImage> image = number ? imageFor(*number) : std::nullopt;
            if (!image) {
                // The space keeps the words on either side of a dropped picture from running
                // together.
                out += u' ';
                continue;
            }
            // The slot number is the index the picture is about to get in images, so slots and
            // list stay in step. A picture used twice gets two slots.
            out += QStringLiteral(" \x01%1\x01 ").arg(images.size());
            images.append(*image);
        }
        out += QStringView(html).mid(last);
        html = out;
    }

    // 2. Parts at page breaks (removed) and before h1-h3 (kept).
    static const QRegularExpression chapterBreak = ci(QStringLiteral("<mbp:pagebreak\\b[^>]*>|(?=<h[1-3][\\s>/])"));
    QStringList parts;
    {
        // Every part is held until the book is stored, and the sections come from them; blank ones are dropped.
        const auto addPart = [&](qsizetype from, qsizetype to) {
            const QStringView part = QStringView(html).mid(from, to - from);
            if (part.trimmed().isEmpty())
                return;
            // Counted after the blank test, so empty stretches between breaks do not use up the
            // limit.
            if (parts.size() >= maxSections)
                throw MobiMalformedError(QStringLiteral("too many sections"));
            parts.append(part.toString());
        };
        qsizetype last = 0;
        QRegularExpressionMatchIterator it = chapterBreak.globalMatch(html);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            addPart(last, m.capturedStart());
            // A page break is skipped because its match has a length, while the heading match is a
            // zero-width lookahead, so the heading opens the next part. "<p>a</p><h1>B</h1>" gives
            // "<p>a</p>" and "<h1>B</h1>".
            last = m.capturedEnd();
        }
        addPart(last, html.size());
    }

    // 3. Titles from each part's first heading.
    static const QRegularExpression heading = ci(QStringLiteral("<h([1-3])\\b[^>]*>(.*?)</h\\1\\s*>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    struct Part { QString marked, title; };
    QList<Part> kept;
    // Anchors from parts with nothing to show, waiting for the next part that is kept, so links to
    // them still have a place to land.
    QString carried;
    for (QString part : parts) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        QString title, headingAnchors;
        const QRegularExpressionMatch h = heading.match(part);
        if (h.hasMatch()) {
            // Converted without a link scope, since a title is shown as bare text on one line.
            title = htmlToPlain(h.captured(2)).replace(u'\n', u' ').trimmed();
            // Second conversion of the same heading, this time with links, to save the anchors
            // that would vanish when the heading is cut out of the body.
            headingAnchors = anchorMarkersOf(htmlToPlain(h.captured(2), {}, &linkScope()));
            part.remove(part.indexOf(h.captured(0)), h.capturedLength(0));
        }
        const QString marked = joinMarkedParagraphs({carried + headingAnchors, htmlToPlain(part, {}, &linkScope())});
        // A part with a title is kept even when its body is empty; a part with neither passes its
        // anchors on.
        if (!navmark::trimmed(stripNavMarkers(marked)).isEmpty() || !title.isEmpty()) {
            kept.append({marked, title.left(200)});
            carried.clear();
        } else {
            // marked already starts with the earlier carried anchors, so assigning here loses none
            // of them.
            carried = anchorMarkersOf(marked);
        }
    }
    if (kept.isEmpty())
        return {};

    // 5./6. Trust the headings, or re-section by size.
    qsizetype titled = std::count_if(kept.begin(), kept.end(), [](const Part &p) { return !p.title.isEmpty(); });
    QList<Part> sections;
    // Headings are trusted when there are at least two parts and half or more have titles: 3 of 5
    // passes (6 >= 5), 2 of 5 does not (4 < 5).
    if (kept.size() >= 2 && titled * 2 >= kept.size()) {
        for (const Part &p : kept) {
            // An untitled part continues the section before it; at the very start there is none,
            // so it stands alone without a title.
            if (p.title.isEmpty() && !sections.isEmpty())
                sections.last().marked += QStringLiteral("\n\n") + p.marked;
            else
                sections.append(p);
        }
    } else {
        // Two lists kept in step: entry i of plain is entry i of marked without its markers.
        // markedParagraphsFor depends on that.
        QStringList marked, plain;
        for (const Part &p : kept) {
            QStringList paragraphs;
            // The title was cut out of the body earlier and would be lost here, so it returns as
            // an ordinary paragraph.
            if (!p.title.isEmpty())
                paragraphs.append(p.title);
            paragraphs += p.marked.split(QStringLiteral("\n\n"));
            for (const QString &para : paragraphs) {
                const QString visible = navmark::trimmed(stripNavMarkers(para));
                if (!visible.isEmpty()) {
                    marked.append(para);
                    plain.append(stripNavMarkers(para));
                }
            }
        }
        // Splitting runs on the plain text so that marker characters do not count towards the
        // size; the markers are put back afterwards.
        const QList<SectionText> split = autoSplitParagraphs(plain, [](int) { return QString(); });
        QList<QStringList> groups;
        for (const SectionText &s : split)
            groups.append(s.paragraphs);
        const QList<QStringList> mapped = markedParagraphsFor(groups, plain, marked);
        for (qsizetype i = 0; i < split.size(); ++i)
            sections.append({mapped[i].join(QStringLiteral("\n\n")), split[i].title});
    }

    // 7./8. Blocks.
    QList<LocalImportSection> result;
    for (const Part &p : sections) {
        QList<LocalImportBlock> blocks;
        QStringList buffer;
        // Ends the running text block. A buffer with nothing but markers and spaces yields no
        // block.
        auto flush = [&] {
            const QString joined = navmark::trimmed(joinMarkedParagraphs(buffer));
            if (!navmark::trimmed(stripNavMarkers(joined)).isEmpty())
                blocks.append(navTextBlock(joined));
            buffer.clear();
        };
        for (const QString &paragraph : p.marked.split(QStringLiteral("\n\n"))) {
            const QStringList pieces = paragraph.split(QChar(1));
            // One complete slot has two U+0001 characters and so makes three pieces; with fewer,
            // the paragraph is plain text.
            if (pieces.size() < 3) {
                buffer.append(paragraph);
                continue;
            }
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // Text and slot numbers alternate: "a", slot 0, "b" splits into "a ", "0" and "
                // b", so odd positions hold the numbers.
                if (i % 2 == 0) {
                    const QString t = navmark::trimmed(pieces[i]);
                    if (!t.isEmpty())
                        buffer.append(t);
                    continue;
                }
                bool ok = false;
                const int slot = pieces[i].toInt(&ok);
                if (ok && slot >= 0 && slot < images.size()) {
                    // Text gathered so far must become a block before the picture, or the reading
                    // order would change.
                    flush();
                    blocks.append(LocalImportBlock::ofImage(images[slot]));
                }
            }
        }
        flush();
        // A section that ends up with no blocks is not returned, titled or not.
        if (!blocks.isEmpty())
            result.append({p.title, blocks});
    }
    return result;
}

}  // namespace

// Checks the whole record table up front so that record() can slice without further tests. The
// header takes 78 bytes with the record count at byte 76, followed by 8 bytes per record that
// begin with its offset.
PalmDb PalmDb::parse(const QByteArray &bytes)
{
    if (bytes.size() < 78)
        throw MobiMalformedError(QStringLiteral("short PalmDB header"));
    const qint64 n = be16(bytes, 76);
    if (n == 0)
        throw MobiMalformedError(QStringLiteral("no records"));
    if (bytes.size() < 78 + 8 * n)
        throw MobiMalformedError(QStringLiteral("record list past end of file"));
    PalmDb db;
    db.bytes = bytes;
    db.recordOffsets.reserve(n);
    for (qint64 i = 0; i < n; ++i) {
        const qint64 off = be32(bytes, 78 + 8 * i);
        // An offset equal to the file size is allowed and means an empty record at the end.
        if (off > bytes.size())
            throw MobiMalformedError(QStringLiteral("record %1 offset past end of file").arg(i));
        // Offsets may repeat but not fall; otherwise the length computed in record() would be
        // negative.
        if (i > 0 && off < db.recordOffsets.last())
            throw MobiMalformedError(QStringLiteral("record %1 offset goes backwards").arg(i));
        db.recordOffsets.append(off);
    }
    return db;
}

QByteArrayView PalmDb::record(qint64 index) const
{
    if (index < 0 || index >= recordOffsets.size())
        throw MobiMalformedError(QStringLiteral("record %1 out of range").arg(index));
    const qint64 start = recordOffsets[index];
    // A record has no stored length: it ends where the next begins, and the last one runs to the
    // end of the file.
    const qint64 end = index + 1 < recordOffsets.size() ? recordOffsets[index + 1] : bytes.size();
    return QByteArrayView(bytes).sliced(start, end - start);
}

// Reads record 0. The first 16 bytes are required; later fields are read when both the declared
// header length and the record reach them, and otherwise keep their defaults.
MobiHeader MobiHeader::parse(QByteArrayView r)
{
    if (r.size() < 16)
        throw MobiMalformedError(QStringLiteral("short record 0"));
    MobiHeader h;
    h.compression = be16(r, 0);
    h.textRecordCount = be16(r, 8);
    h.textRecordSize = be16(r, 10);
    if (h.textRecordSize == 0)
        h.textRecordSize = 4096;
    h.encryption = be16(r, 12);
    // A plain PalmDoc text has no MOBI block, so it is returned with the default code page and
    // without pictures or metadata.
    if (r.size() < 24 || r.sliced(16, 4) != "MOBI")
        return h;
    // The declared length counts from byte 16, which is why each test pairs L with a size 16
    // larger: the four bytes at 84 need L >= 72 and 88 bytes of record.
    const qint64 L = be32(r, 20);
    if (L >= 16 && r.size() >= 32)
        h.textEncoding = be32(r, 28);
    quint32 nameOffset = 0, nameLength = 0, exthFlags = 0;
    if (L >= 72 && r.size() >= 88)
        nameOffset = be32(r, 84);
    if (L >= 76 && r.size() >= 92)
        nameLength = be32(r, 88);
    if (L >= 96 && r.size() >= 112)
        h.firstImageIndex = be32(r, 108);
    if (L >= 116 && r.size() >= 132)
        exthFlags = be32(r, 128);
    if (L >= 228 && r.size() >= 244)
        h.extraDataFlags = be16(r, 242);
    // Must come after textEncoding is set. The sum is taken in 64 bits because two 32-bit values
    // could wrap and pass the test.
    if (nameLength != 0 && qint64(nameOffset) + nameLength <= r.size())
        h.fullName = decodeMobiText(r.sliced(nameOffset, nameLength), h.textEncoding).trimmed();
    const qint64 pos = 16 + L;
    if ((exthFlags & 0x40) && pos + 12 <= r.size() && r.sliced(pos, 4) == "EXTH") {
        const quint32 count = be32(r, pos + 8);
        qint64 at = pos + 12;
        // The declared count is not relied on: the loop stops as soon as an entry would leave the
        // record.
        for (quint32 i = 0; i < count; ++i) {
            if (at + 8 > r.size())
                break;
            const quint32 type = be32(r, at), size = be32(r, at + 4);
            // The size includes the entry's own 8 bytes. A smaller one would make the data length
            // negative, so reading stops with the entries found so far.
            if (size < 8 || at + qint64(size) > r.size())
                break;
            // A type may occur more than once; the values stay in file order and the accessors
            // take the first.
            h.exth[type].append(r.sliced(at + 8, size - 8));
            at += size;
        }
    }
    return h;
}

// The result may be an empty string when the entry holds nothing but spaces, so callers test for
// that as well as for nullopt.
std::optional<QString> MobiHeader::exthString(quint32 type) const
{
    const auto it = exth.constFind(type);
    if (it == exth.constEnd() || it->isEmpty())
        return std::nullopt;
    return decodeMobiText(it->first(), textEncoding).trimmed();
}

std::optional<quint32> MobiHeader::exthUint32(quint32 type) const
{
    const auto it = exth.constFind(type);
    if (it == exth.constEnd() || it->isEmpty() || it->first().size() < 4)
        return std::nullopt;
    return be32(it->first(), 0);
}

// Counts the bytes at a text record's end that are not text. Each set flag bit from 1 up stands
// for one entry, peeled off from the back, and bit 0 for a final run in front of those entries.
qint64 trailingEntrySize(QByteArrayView record, quint32 flags)
{
    qint64 size = 0;
    for (int bit = 1; bit < 32; ++bit) {
        if (!(flags & (1u << bit)))
            continue;
        qint64 end = record.size() - size;
        qint64 value = 0;
        int shift = 0;
        // The entry's size is read backwards, seven bits per byte with the lowest first, until a
        // byte with the top bit set or four bytes. Reading 0x02 and then 0x81 gives 2 + 128 = 130,
        // which includes the size bytes themselves.
        for (int taken = 0; taken < 4 && end > 0; ++taken) {
            const quint8 b = quint8(record[--end]);
            value |= qint64(b & 0x7F) << shift;
            shift += 7;
            if (b & 0x80)
                break;
        }
        size += value;
    }
    // Handled last because this byte sits just before all the other entries. Its low two bits plus
    // one give the length, so 0x02 removes 3 bytes.
    if ((flags & 1) && record.size() - size - 1 >= 0 && record.size() - size - 1 < record.size())
        size += (quint8(record[record.size() - size - 1]) & 3) + 1;
    // Capped because the caller subtracts this from the record's length and must not get a
    // negative result.
    return std::min<qint64>(size, record.size());
}

// Expands one PalmDoc record. The byte read selects the case: a literal, a run of 1 to 8 raw
// bytes, a two-byte back-reference, or a space joined with a character. Each record starts with an
// empty output, so references cannot reach into the record before.
QByteArray palmDocDecompress(QByteArrayView in, qint64 limit)
{
    QByteArray out;
    out.reserve(std::min<qint64>(limit, in.size() * 8));
    qsizetype i = 0;
    while (i < in.size()) {
        const quint8 b = quint8(in[i++]);
        if (b == 0x00 || (b >= 0x09 && b <= 0x7F)) {
            out += char(b);
        } else if (b <= 0x08) {
            // A run cut off by the record's end is shortened to what is there.
            const qsizetype n = std::min<qsizetype>(b, in.size() - i);
            out += in.sliced(i, n);
            i += n;
        } else if (b <= 0xBF) {
            if (i >= in.size())
                break;  // a pair cut at the record's end: keep what was produced
            // The pair holds 11 bits of distance and 3 bits of length. 80 0B (hex) gives distance
            // 1 and length 3 + 3 = 6, repeating the last byte six times.
            const quint32 value = (quint32(b) << 8) | quint8(in[i++]);
            const qsizetype distance = (value >> 3) & 0x7FF;
            const int length = int(value & 7) + 3;
            if (distance == 0 || distance > out.size())
                throw MobiMalformedError(QStringLiteral("bad LZ77 back-reference"));
            // Copied byte by byte because the source may overlap what is being written, as when
            // the distance is shorter than the length.
            for (int k = 0; k < length; ++k)
                out += out[out.size() - distance];
        } else {
            // One byte stands for two characters: 0xE1 becomes a space and 'a' (0x61).
            out += ' ';
            out += char(b ^ 0x80);
        }
        if (out.size() > limit)
            throw MobiMalformedError(QStringLiteral("text record decompresses past limit"));
    }
    return out;
}

// Any code page other than 1252 is read as UTF-8. The isUtf8 argument given to linkFilepos follows
// the same rule and must change with it.
QString decodeMobiText(QByteArrayView bytes, quint32 codePage)
{
    return codePage == 1252 ? decodeWindows1252(bytes) : decodeUtf8Lenient(bytes);
}

LocalImportResult parseMobiBytes(const QByteArray &bytes, const QString &fallbackTitle, const BookParseLimits &limits,
                                 const BookParseCancelled &cancelled)
{
    const PalmDb db = PalmDb::parse(bytes);
    const MobiHeader header = MobiHeader::parse(db.record(0));
    // Encryption is tested before the text is touched, so a protected book gets its own error and
    // not one about damaged data.
    if (header.encryption != 0)
        throw MobiDrmError();
    if (header.compression == 17480)
        throw MobiUnsupportedCompressionError();
    if (header.compression != 1 && header.compression != 2)
        throw MobiMalformedError(QStringLiteral("unknown compression %1").arg(header.compression));
    // Record 0 is the header, so a file of 10 records can hold at most 9 text records.
    if (header.textRecordCount == 0 || header.textRecordCount >= quint32(db.recordOffsets.size()))
        throw MobiMalformedError(QStringLiteral("text record count out of range"));

    QByteArray text;
    for (quint32 i = 1; i <= header.textRecordCount; ++i) {
        throwIfParseCancelled(cancelled);
        QByteArrayView record = db.record(i);
        // Trailing bytes come off before decompression; left in, they would be unpacked as text
        // and shift every filepos target after them.
        record = record.first(record.size() - trailingEntrySize(record, header.extraDataFlags));
        if (header.compression == 2)
            text += palmDocDecompress(record, qint64(header.textRecordSize) + 1024);
        else
            text += record;
    }
    // Decoded after joining, because a multi-byte character may be split across two records and
    // filepos counts bytes over the whole text.
    QString html = decodeMobiText(text, header.textEncoding);
    throwIfParseCancelled(cancelled);
    html = linkFilepos(html, text, header.textEncoding != 1252);
    throwIfParseCancelled(cancelled);
    if (html.trimmed().isEmpty())
        throw MobiMalformedError(QStringLiteral("no text"));

    const qint64 n = db.recordOffsets.size();
    // Each image record is copied out once; every reference to it shares those bytes.
    QHash<qint64, std::optional<LocalImportImage>> copied;
    qint64 references = 0;
    auto imageAt = [&](qint64 i) -> std::optional<LocalImportImage> {
        if (i <= 0 || i >= n)
            return std::nullopt;
        throwIfParseCancelled(cancelled);
        // Repeated pictures count too: their bytes are shared, but each reference still becomes a
        // block.
        if (++references > limits.maxPictureReferences)
            throw MobiMalformedError(QStringLiteral("too many picture references"));
        const auto known = copied.constFind(i);
        if (known != copied.constEnd())
            return *known;
        const QByteArrayView r = db.record(i);
        const std::optional<QString> ext = imageExt(r);
        std::optional<LocalImportImage> image;
        if (ext)
            image = LocalImportImage{r.toByteArray(), *ext};
        // A miss is stored as well, so a record that is no picture is examined once.
        copied.insert(i, image);
        return image;
    };
    LocalImportResult result;
    // The cover offset counts from 0, unlike the picture numbers in the text: with firstImageIndex
    // 20, offset 2 is record 22.
    if (const std::optional<quint32> offset = header.exthUint32(201); offset && header.firstImageIndex > 0)
        if (std::optional<LocalImportImage> cover = imageAt(qint64(header.firstImageIndex) + *offset)) {
            result.coverBytes = cover->bytes;
            result.coverExt = cover->ext;
        }
    result.sections = sectionsFromHtml(html, limits.maxSections, [&](qint64 k) -> std::optional<LocalImportImage> {
        if (header.firstImageIndex < 1)
            return std::nullopt;
        // Picture numbers in the text count from 1, so with firstImageIndex 20 number 1 is record
        // 20.
        return imageAt(qint64(header.firstImageIndex) + k - 1);
    });
    if (result.sections.isEmpty())
        throw MobiMalformedError(QStringLiteral("no readable text"));
    const std::optional<QString> exthTitle = header.exthString(503);
    // The first non-empty one wins: metadata title, header name, then the caller's fallback.
    result.title = exthTitle && !exthTitle->isEmpty() ? *exthTitle
        : !header.fullName.isEmpty()                  ? header.fullName
                                                      : fallbackTitle;
    const std::optional<QString> author = header.exthString(100);
    if (author && !author->isEmpty())
        result.author = author;
    return result;
}

LocalImportResult parseMobiFile(const QString &path, const QString &fallbackTitle, const BookParseLimits &limits,
                                const BookParseCancelled &cancelled)
{
    const QByteArray bytes = readBookFile(path, limits.maxMobiFileBytes, [] {
        throw MobiMalformedError(QStringLiteral("file too large"));
    });
    return parseMobiBytes(bytes, fallbackTitle, limits, cancelled);
}

// Parameters are taken by value and copied into the worker's lambda, because the coroutine can be
// suspended after the caller's own variables are gone.
QCoro::Task<LocalImportResult> parseMobiAtPath(QString path, QString fallbackTitle, BookParseLimits limits,
                                               BookParseCancelled cancelled)
{
    auto task = runBookWorker([path, fallbackTitle, limits, cancelled] {
        return parseMobiFile(path, fallbackTitle, limits, cancelled);
    });
    LocalImportResult result = co_await task;
    co_return result;
}
