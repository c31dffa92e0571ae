#include "features/books/data/html_to_plain.h"

#include "features/books/data/nav_markers.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace {

using navmark::isSpace;

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isAttrNameChar(QChar c)
{
    return isWordChar(c) || c == u':' || c == u'.' || c == u'-';
}

QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression re(pattern, options);
    re.optimize();
    return re;
}

// A long chapter's passes call `check` every so often, so a cancelled import need not wait for a whole pass.
constexpr qsizetype kStepsBetweenChecks = 2048;

// Whether `text` begins with `word` (written in lower-case ASCII) in any case. ASCII is compared by hand, which
// the tag passes do for nearly every '<'; a character beyond it is compared by its case folding, as before.
bool startsWithWord(QStringView text, QLatin1String word)
{
    const qsizetype n = word.size();
    if (text.size() < n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = text[i].unicode();
        if (c >= 0x80)
            return text.first(n).compare(word, Qt::CaseInsensitive) == 0;
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(uchar(word.data()[i])))
            return false;
    }
    return true;
}

// Where `needle` (an ASCII text starting with '<') next occurs from `from` on, in any case. Only the '<'s are
// searched for (a fast scan); a case-insensitive search over the whole text would fold every character.
qsizetype indexOfTagText(QStringView text, QLatin1String needle, qsizetype from)
{
    const QLatin1String rest = needle.sliced(1);
    for (qsizetype at = text.indexOf(u'<', from); at >= 0; at = text.indexOf(u'<', at + 1))
        if (startsWithWord(text.sliced(at + 1), rest))
            return at;
    return -1;
}

// Drops every <name ...>...</name> element (case-insensitive), the first closing tag ending each one; an
// opening without a closing after it stays. One pass: each search starts where the last one ended, so many
// openings without their end cost no more than one scan.
QString removeElements(const QString &html, QLatin1String name)
{
    const QByteArray openingBytes = '<' + QByteArray(name.data(), name.size());
    const QByteArray closingBytes = "</" + QByteArray(name.data(), name.size()) + '>';
    const QLatin1String opening(openingBytes), closing(closingBytes);
    QString out;
    qsizetype last = 0;
    for (;;) {
        const qsizetype start = indexOfTagText(html, opening, last);
        if (start < 0)
            break;
        const qsizetype tagEnd = html.indexOf(u'>', start + opening.size());
        if (tagEnd < 0)
            break;
        const qsizetype close = indexOfTagText(html, closing, tagEnd + 1);
        if (close < 0)
            break; // no later opening can find a closing either
        if (out.isEmpty())
            out.reserve(html.size());
        out += QStringView(html).mid(last, start - last);
        last = close + closing.size();
    }
    if (last == 0)
        return html;
    out += QStringView(html).mid(last);
    return out;
}

// The whitespace of the tag syntax: tab, line feed, vertical tab, form feed, carriage return and space.
bool isTagSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 0x09 && u <= 0x0D);
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

struct TagSpan
{
    qsizetype start, end;  // end exclusive
    bool closing;
    QStringView name;
    QStringView attributes;  // from the whitespace after the name to the '>', or empty
};

// The tags of a text left to right, as <(/?)([A-Za-z][\w:.-]*)((?:\s[^>]*)?)> finds them, each search starting
// where the last tag ended. By hand, with the "no '>' further on" answer remembered: one pass over the text.
class TagScanner
{
public:
    explicit TagScanner(QStringView text) : t(text), n(text.size()) {}

    std::optional<TagSpan> next()
    {
        for (qsizetype lt = t.indexOf(u'<', pos); lt >= 0; lt = t.indexOf(u'<', lt + 1)) {
            qsizetype i = lt + 1;
            const bool closing = i < n && t[i] == u'/';
            if (closing)
                ++i;
            if (i >= n || !isAsciiLetter(t[i]))
                continue;
            qsizetype e = i + 1;
            while (e < n && isAttrNameChar(t[e]))
                ++e;
            if (e >= n)
                return std::nullopt;
            if (t[e] == u'>') {
                pos = e + 1;
                return TagSpan{lt, e + 1, closing, t.sliced(i, e - i), {}};
            }
            if (!isTagSpace(t[e]))
                continue;
            const qsizetype gt = t.indexOf(u'>', e + 1);
            if (gt < 0)
                return std::nullopt;  // no '>' further on: no later tag can end either
            pos = gt + 1;
            return TagSpan{lt, gt + 1, closing, t.sliced(i, e - i), t.sliced(e, gt - e)};
        }
        return std::nullopt;
    }

private:
    QStringView t;
    qsizetype n;
    qsizetype pos = 0;
};

// Whether the tag whose text between '<' and its first '>' is `body` ends a block, as this pattern (any case)
// tells:
//   </\s*(p|div|li|h[1-6]|tr|blockquote|section|article|figcaption|figure)\s*>  |  <\s*br\s*/?\s*>
//   | <\s*mbp:pagebreak\s*/?\s*>  |  </?\s*(p|div|h[1-6]|li|tr|blockquote|section|article)\s*[^>]*>
// Every alternative ends at the first '>', so telling the body is enough. The last one takes any tag whose
// name only begins with one of its words ("pre", "link"), as it always has.
bool endsBlock(QStringView body)
{
    const auto skipSpace = [&body](qsizetype i) {
        while (i < body.size() && isTagSpace(body[i]))
            ++i;
        return i;
    };
    const bool closing = body.startsWith(u'/');
    const QStringView name = body.sliced(skipSpace(closing ? 1 : 0));
    static const QLatin1String kPrefixes[] = {QLatin1String("p"), QLatin1String("div"), QLatin1String("li"), QLatin1String("tr"), QLatin1String("blockquote"),
                                                  QLatin1String("section"), QLatin1String("article")};
    for (QLatin1String word : kPrefixes)
        if (startsWithWord(name, word))
            return true;
    if (name.size() >= 2 && (name[0] == u'h' || name[0] == u'H') && name[1] >= u'1' && name[1] <= u'6')
        return true;
    // The rest are exact: a word, then only whitespace (and, for the empty elements, one '/').
    const auto exactly = [&](QLatin1String word, bool slash) {
        if (!startsWithWord(name, word))
            return false;
        qsizetype i = skipSpace(body.size() - name.size() + word.size());
        if (slash && i < body.size() && body[i] == u'/')
            i = skipSpace(i + 1);
        return i == body.size();
    };
    if (closing)
        return exactly(QLatin1String("figcaption"), false) || exactly(QLatin1String("figure"), false);
    return exactly(QLatin1String("br"), true) || exactly(QLatin1String("mbp:pagebreak"), true);
}

// Every block-ending tag becomes `boundary`; the rest of the text stays as it is.
QString markBlockBoundaries(const QString &html, QChar boundary, const std::function<void()> &check)
{
    const QStringView t(html);
    QString out;
    qsizetype last = 0;
    qsizetype steps = 0;
    qsizetype gt = -1;  // the first '>' after the current '<': the same for every '<' before it
    for (qsizetype lt = t.indexOf(u'<'); lt >= 0; lt = t.indexOf(u'<', lt + 1)) {
        if (check && ++steps % kStepsBetweenChecks == 0)
            check();
        if (gt < lt)
            gt = t.indexOf(u'>', lt + 1);
        if (gt < 0)
            break;  // no tag can end any more
        if (!endsBlock(t.sliced(lt + 1, gt - lt - 1)))
            continue;
        if (out.isNull())
            out.reserve(html.size());
        out += t.sliced(last, lt - last);
        out += boundary;
        last = gt + 1;
        lt = gt;
    }
    if (last == 0)
        return html;
    out += t.sliced(last);
    return out;
}

// ---- attributes ------------------------------------------------------------------------------------------

struct Attribute
{
    QString name;  // lower-cased
    QString value;
};

// The attribute pattern ([\w:.-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)) applied left to right, by hand
// so that a huge tag with an unclosed quote costs one scan.
QList<Attribute> parseAttributes(QStringView text)
{
    QList<Attribute> attrs;
    const qsizetype n = text.size();
    qsizetype noDquoteFrom = n + 1, noSquoteFrom = n + 1;
    qsizetype i = 0;
    while (i < n) {
        if (!isAttrNameChar(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isAttrNameChar(text[j]))
            ++j;
        qsizetype k = j;
        while (k < n && isSpace(text[k].unicode()))
            ++k;
        if (k >= n || text[k] != u'=') {
            i = j;
            continue;
        }
        ++k;
        while (k < n && isSpace(text[k].unicode()))
            ++k;
        std::optional<QString> value;
        qsizetype end = k;
        if (k < n && (text[k] == u'"' || text[k] == u'\'')) {
            const QChar q = text[k];
            qsizetype &noneFrom = q == u'"' ? noDquoteFrom : noSquoteFrom;
            qsizetype close = k + 1 >= noneFrom ? -1 : text.indexOf(q, k + 1);
            if (close < 0) {
                noneFrom = std::min(noneFrom, k + 1);
            } else {
                value = text.mid(k + 1, close - k - 1).toString();
                end = close + 1;
            }
        } else {
            qsizetype e = k;
            while (e < n && !isSpace(text[e].unicode()) && text[e] != u'"' && text[e] != u'\'' && text[e] != u'>')
                ++e;
            if (e > k) {
                value = text.mid(k, e - k).toString();
                end = e;
            }
        }
        if (!value) {
            i = j;
            continue;
        }
        attrs.append({text.mid(i, j - i).toString().toLower(), navmark::trimmed(decodeHtmlEntities(*value))});
        i = end;
    }
    return attrs;
}

QString attributeValue(const QList<Attribute> &attrs, const QString &name, bool *present = nullptr)
{
    QString value;
    bool found = false;
    for (const Attribute &a : attrs)
        if (a.name == name) {
            value = a.value;  // a later duplicate overrides
            found = true;
        }
    if (present)
        *present = found;
    return value;
}

// Whether a word of the tag's "epub:type" or "role" (whitespace-separated, any case) is one of `kinds`. This
// runs for every tag of a chapter, so it splits by hand and allocates nothing.
bool hasTypeWord(const QList<Attribute> &attrs, std::initializer_list<QLatin1String> kinds)
{
    for (const QString &name : {QStringLiteral("epub:type"), QStringLiteral("role")}) {
        const QString whole = attributeValue(attrs, name);  // shared with the attribute, not copied
        const QStringView value(whole);
        qsizetype i = 0;
        while (i < value.size()) {
            while (i < value.size() && value[i].isSpace())
                ++i;
            qsizetype end = i;
            while (end < value.size() && !value[end].isSpace())
                ++end;
            const QStringView word = value.mid(i, end - i);
            for (QLatin1String kind : kinds)
                if (!word.isEmpty() && word.compare(kind, Qt::CaseInsensitive) == 0)
                    return true;
            i = end;
        }
    }
    return false;
}

bool isNoteBody(QStringView tag, const QList<Attribute> &attrs)
{
    if (tag.compare(QLatin1String("aside"), Qt::CaseInsensitive) == 0)
        return true;
    return hasTypeWord(attrs, {QLatin1String("footnote"), QLatin1String("endnote"), QLatin1String("rearnote"),
                               QLatin1String("note"), QLatin1String("doc-footnote"), QLatin1String("doc-endnote")});
}

bool isNoteReference(const QList<Attribute> &attrs)
{
    return hasTypeWord(attrs, {QLatin1String("noteref"), QLatin1String("doc-noteref")});
}

// ---- anchors and links -------------------------------------------------------------------------------------

// Whether a tag's attribute text may hold an "id" attribute: attribute names are ASCII, so an "id" in any case
// must be there as two ASCII letters. Most tags with attributes have none and need no parsing.
bool mayNameAnId(QStringView attributes)
{
    for (qsizetype i = 0; i + 1 < attributes.size(); ++i)
        if ((attributes[i] == u'i' || attributes[i] == u'I') && (attributes[i + 1] == u'd' || attributes[i + 1] == u'D'))
            return true;
    return false;
}

QString markAnchorsAndLinks(const QString &html, const HtmlLinkScope &scope, const std::function<void()> &check = {})
{
    struct OpenA { bool openedLink; };
    QList<OpenA> stack;
    QString out;
    qsizetype last = 0;
    // Puts `replacement` in place of the tag; a tag left as written is never touched, so most cost nothing.
    const auto replace = [&](const TagSpan &tag, QStringView replacement) {
        if (out.isNull())
            out.reserve(html.size());
        out += QStringView(html).sliced(last, tag.start - last);
        out += replacement;
        last = tag.end;
    };
    TagScanner tags(html);
    qsizetype steps = 0;
    while (const std::optional<TagSpan> found = tags.next()) {
        if (check && ++steps % kStepsBetweenChecks == 0)
            check();
        const TagSpan &tag = *found;
        const bool isA = tag.name.size() == 1 && (tag.name[0] == u'a' || tag.name[0] == u'A');  // names are ASCII
        if (tag.closing) {
            static const QChar linkClose(navmark::kLinkClose);
            if (isA)
                replace(tag, !stack.isEmpty() && stack.takeLast().openedLink ? QStringView(&linkClose, 1) : QStringView());
            continue;
        }
        const QStringView attrText = tag.attributes;
        if (attrText.isEmpty()) {
            if (isA)
                stack.append(OpenA{false});
            continue;
        }
        // Only a link, or a tag with an "id", changes: anything else is passed over without reading its attributes.
        if (!isA && !mayNameAnId(attrText))
            continue;
        const QList<Attribute> attrs = parseAttributes(attrText);
        QStringList ids;
        for (const QString &idName : {QStringLiteral("id"), QStringLiteral("name")}) {
            if (!isA && idName != QLatin1String("id"))
                continue;
            const QString id = attributeValue(attrs, idName);
            if (!id.isEmpty() && !ids.contains(id))
                ids.append(id);
        }
        if (!isA && ids.isEmpty())
            continue;
        const bool note = isNoteBody(tag.name, attrs);
        QString markers;
        for (const QString &id : ids)
            markers += navAnchorMarker(scope.docId + u'#' + id, note);
        if (!isA) {
            replace(tag, QStringView(html).sliced(tag.start, tag.end - tag.start).toString() + markers);
            continue;
        }

        QStringView right = attrText;
        while (!right.isEmpty() && isSpace(right.last().unicode()))
            right.chop(1);
        const bool selfClosing = right.endsWith(u'/');
        std::optional<QString> target;
        const QString href = attributeValue(attrs, QStringLiteral("href"));
        if (!href.isEmpty() && scope.resolve)
            target = scope.resolve(href);
        if (!target || selfClosing) {
            if (!selfClosing)
                stack.append(OpenA{false});
            replace(tag, markers);
            continue;
        }
        QString prefix;
        if (!stack.isEmpty() && stack.last().openedLink) {
            prefix = QChar(navmark::kLinkClose);  // a missing end tag never makes links nest
            stack.last().openedLink = false;
        }
        stack.append(OpenA{true});
        replace(tag, prefix + markers + navLinkOpenMarker(*target, isNoteReference(attrs)));
    }
    if (out.isNull())
        return html;
    out += QStringView(html).sliced(last);
    return out;
}

// ---- pictures ------------------------------------------------------------------------------------------------

struct ImageTag
{
    qsizetype start, end;  // end exclusive
    QString source;
};

// <(?:img|image)\b[^>]*?\b(?:src|xlink:href|href)\s*=\s*(?:"([^"]*)"|'([^']*)')[^>]*>, case-insensitive,
// matched by hand: one pass, with the "nothing further" answers remembered.
class ImageTagFinder
{
public:
    explicit ImageTagFinder(QStringView text) : t(text), n(text.size()) {}

    std::optional<ImageTag> next(qsizetype from)
    {
        qsizetype start = from;
        while (true) {
            start = t.indexOf(u'<', start);
            if (start < 0)
                return std::nullopt;
            qsizetype nameEnd = -1;
            if (matchesAt(start + 1, QLatin1String("img")))
                nameEnd = start + 4;
            else if (matchesAt(start + 1, QLatin1String("image")))
                nameEnd = start + 6;
            if (nameEnd < 0 || (nameEnd < n && isWordChar(t[nameEnd]))) {
                ++start;
                continue;
            }
            const qsizetype tagEnd = find(u'>', nameEnd, noGtFrom);
            if (tagEnd < 0)
                return std::nullopt;
            for (qsizetype p = nameEnd; p < tagEnd; ++p) {
                if (p > 0 && isWordChar(t[p - 1]))
                    continue;
                qsizetype k = -1;
                for (QLatin1String attr : {QLatin1String("src"), QLatin1String("xlink:href"), QLatin1String("href")})
                    if (matchesAt(p, attr)) {
                        k = p + attr.size();
                        break;
                    }
                if (k < 0)
                    continue;
                while (k < n && isSpace(t[k].unicode()))
                    ++k;
                if (k >= n || t[k] != u'=')
                    continue;
                ++k;
                while (k < n && isSpace(t[k].unicode()))
                    ++k;
                if (k >= n || (t[k] != u'"' && t[k] != u'\''))
                    continue;
                const qsizetype close = find(t[k].unicode(), k + 1, t[k] == u'"' ? noDqFrom : noSqFrom);
                if (close < 0)
                    continue;
                const qsizetype gt = find(u'>', close + 1, noGtFrom);
                if (gt < 0)
                    continue;
                return ImageTag{start, gt + 1, t.mid(k + 1, close - k - 1).toString()};
            }
            // No source attribute before this tag's first '>': a later start inside it fails the same way.
            start = tagEnd;
        }
    }

private:
    bool matchesAt(qsizetype at, QLatin1String word) const { return at <= n && startsWithWord(t.sliced(at), word); }
    qsizetype find(char16_t c, qsizetype from, qsizetype &noneFrom) const
    {
        if (from >= noneFrom)
            return -1;
        const qsizetype at = t.indexOf(QChar(c), from);
        if (at < 0)
            noneFrom = from;
        return at;
    }

    QStringView t;
    qsizetype n;
    qsizetype noGtFrom = LLONG_MAX, noDqFrom = LLONG_MAX, noSqFrom = LLONG_MAX;
};

bool hasImageTag(QStringView text)
{
    return ImageTagFinder(text).next(0).has_value();
}

QString removeTags(const QString &text, const std::function<void()> &check = {})
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype steps = 0;
    while (i < n) {
        if (check && ++steps % kStepsBetweenChecks == 0)
            check();
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0)
            break;
        const qsizetype gt = text.indexOf(u'>', lt + 1);
        if (gt < 0)
            break;
        out += QStringView(text).mid(i, lt - i);
        if (gt == lt + 1) {
            out += u'<';
            i = lt + 1;
        } else {
            i = gt + 1;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}

bool hasVisibleText(QStringView fragment)
{
    // Most pieces beside a picture hold nothing but tags and whitespace: told without a copy. Anything else is
    // worked out in full (a reference may stand for a space, a marker holds no visible text).
    bool onlySpace = true;
    const qsizetype n = fragment.size();
    for (qsizetype i = 0; i < n && onlySpace;) {
        const QChar c = fragment[i];
        if (c == u'<') {
            const qsizetype gt = fragment.indexOf(u'>', i + 1);
            if (gt < 0) {
                onlySpace = false;  // an unclosed '<' stays as text
            } else if (gt == i + 1) {
                onlySpace = false;  // "<>" leaves its '<'
            } else {
                i = gt + 1;
                continue;
            }
        } else if (!isSpace(c.unicode())) {
            onlySpace = false;
        }
        ++i;
    }
    if (onlySpace)
        return false;
    const QString plain = stripNavMarkers(decodeHtmlEntities(removeTags(fragment.toString())));
    for (QChar c : plain)
        if (!isSpace(c.unicode()))
            return true;
    return false;
}

// The pictures of `html` as their markers (a picture the callback refuses is dropped), written onto `out`.
void markImages(QString &out, QStringView html, const HtmlImageCallback &image)
{
    ImageTagFinder finder(html);
    qsizetype last = 0;
    for (auto tag = finder.next(0); tag; tag = finder.next(tag->end)) {
        out += html.mid(last, tag->start - last);
        const QString src = navmark::trimmed(decodeHtmlEntities(tag->source));
        if (!src.isEmpty())
            if (std::optional<QString> replacement = image(src)) {
                out += QChar(0);
                out += *replacement;
                out += QChar(0);
            }
        last = tag->end;
    }
    out += html.mid(last);
}

QString markStandaloneImages(const QString &html, const HtmlImageCallback &image)
{
    if (!hasImageTag(html))
        return html;
    static const QRegularExpression figcaption = compiled(QStringLiteral("<\\s*figcaption\\b"),
                                                          QRegularExpression::CaseInsensitiveOption);
    // Piece by piece into one text: a chapter of thousands of pictures holds no list of its pieces, and a piece
    // is copied only where it changes.
    QString out;
    out.reserve(html.size());
    bool first = true;
    for (const QStringView piece : QStringView(html).tokenize(QChar(0))) {
        if (!first)
            out += QChar(0);
        first = false;
        if (!hasImageTag(piece)) {
            out += piece;
        } else if (!hasVisibleText(piece)) {
            markImages(out, piece, image);
        } else {
            const QRegularExpressionMatch m = figcaption.match(piece);
            const QStringView before = piece.first(m.hasMatch() ? m.capturedStart() : 0);
            if (!before.isEmpty() && hasImageTag(before) && !hasVisibleText(before)) {
                markImages(out, before, image);
                out += QChar(0);
                out += piece.sliced(before.size());
            } else {
                out += piece;
            }
        }
    }
    return out;
}

QString collapsePlain(QStringView piece)
{
    return navmark::trimmed(navmark::collapseSpaces(piece));
}

}  // namespace

QStringList imageSourcesOf(const QString &html)
{
    QStringList sources;
    ImageTagFinder finder(html);
    for (auto tag = finder.next(0); tag; tag = finder.next(tag->end))
        sources.append(tag->source);
    return sources;
}

QString decodeHtmlEntities(const QString &input)
{
    if (!input.contains(u'&'))
        return input;
    static const std::pair<const char16_t *, const char16_t *> kNamed[] = {
        {u"&nbsp;", u" "},      {u"&amp;", u"&"},        {u"&lt;", u"<"},         {u"&gt;", u">"},
        {u"&quot;", u"\""},     {u"&apos;", u"'"},       {u"&mdash;", u"\u2014"}, {u"&ndash;", u"\u2013"},
        {u"&hellip;", u"\u2026"}, {u"&lsquo;", u"\u2018"}, {u"&rsquo;", u"\u2019"}, {u"&ldquo;", u"\u201C"},
        {u"&rdquo;", u"\u201D"}};
    QString text = input;
    for (const auto &[ref, value] : kNamed)
        if (text.contains(QStringView(ref)))
            text.replace(QString::fromUtf16(ref), QString::fromUtf16(value));

    // Decimal first, then hexadecimal, as two passes.
    for (const bool hex : {false, true}) {
        const QString lead = hex ? QStringLiteral("&#x") : QStringLiteral("&#");
        if (!text.contains(lead))
            continue;
        QString out;
        out.reserve(text.size());
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            const qsizetype at = text.indexOf(lead, i);
            if (at < 0)
                break;
            qsizetype j = at + lead.size();
            auto isDigit = [hex](QChar c) {
                const char16_t u = c.unicode();
                return (u >= '0' && u <= '9') || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
            };
            while (j < n && isDigit(text[j]))
                ++j;
            if (j == at + lead.size() || j >= n || text[j] != u';') {
                out += QStringView(text).mid(i, at + 1 - i);
                i = at + 1;
                continue;
            }
            out += QStringView(text).mid(i, at - i);
            bool ok = false;
            const QStringView digits = QStringView(text).mid(at + lead.size(), j - at - lead.size());
            const qulonglong value = digits.size() <= 16 ? digits.toULongLong(&ok, hex ? 16 : 10) : 0;
            if (!ok || value > 0x10FFFF) {
                out += QStringView(text).mid(at, j + 1 - at);  // left as written
            } else if (value < 0xFDD0 || value > 0xFDEF) {
                const char32_t cp = char32_t(value);
                if (cp > 0xFFFF)
                    out += QString::fromUcs4(&cp, 1);
                else
                    out += QChar(char16_t(cp));
            }
            i = j + 1;
        }
        out += QStringView(text).mid(i);
        text = out;
    }
    return text;
}

QString htmlToPlain(const QString &html, const HtmlImageCallback &image, const HtmlLinkScope *links,
                    const std::function<void()> &checkpoint)
{
    const auto check = [&checkpoint] {
        if (checkpoint)
            checkpoint();
    };
    QString s = stripNonCharacters(html);
    for (const char *element : {"head", "script", "style"}) {
        check();
        s = removeElements(s, QLatin1String(element));
    }
    check();
    if (links)
        s = markAnchorsAndLinks(s, *links, checkpoint);
    check();

    s = markBlockBoundaries(s, QChar(0), checkpoint);
    check();
    if (image)
        s = markStandaloneImages(s, image);
    check();
    s = removeTags(s, checkpoint);
    check();
    s = decodeHtmlEntities(s);
    check();

    // Paragraphs are read in place: no list of them as copies beside the text.
    const auto pieces = QStringView(s).tokenize(QChar(0));
    if (!links) {
        QStringList kept;
        qsizetype seen = 0;
        for (const QStringView p : pieces) {
            if (seen++ % 1024 == 0)
                check();
            QString c = collapsePlain(p);
            if (!c.isEmpty())
                kept.append(c);
        }
        return kept.join(QStringLiteral("\n\n"));
    }
    QStringList collapsed;
    for (const QStringView p : pieces) {
        if (collapsed.size() % 1024 == 0)
            check();
        collapsed.append(collapseMarkedParagraph(p));
    }
    return joinMarkedParagraphs(collapsed, QStringLiteral("\n\n"));
}
