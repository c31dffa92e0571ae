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

// Runs `re` over text[0, limit) only: every pattern used this way ends in a character that does not occur
// after `limit`, so no match is lost, and no failing attempt can scan the unmatched tail again and again.
// A long chapter's passes call `check` every so often, so a cancelled import need not wait for a whole pass.
constexpr qsizetype kStepsBetweenChecks = 2048;

// `replacement` answers the text to put in place of a match, or nothing to keep the match as it stands (most
// tags of a chapter are kept, and keeping one this way copies nothing).
template <class Fn>
QString replaceUpTo(const QString &text, qsizetype limit, const QRegularExpression &re, Fn replacement,
                    const std::function<void()> &check = {})
{
    if (limit <= 0)
        return text;
    const QString subject = text.left(limit);
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(subject);
    qsizetype steps = 0;
    while (it.hasNext()) {
        if (check && ++steps % kStepsBetweenChecks == 0)
            check();
        const QRegularExpressionMatch m = it.next();
        if (const std::optional<QString> replaced = replacement(m)) {
            out += QStringView(subject).mid(last, m.capturedStart() - last);
            out += *replaced;
            last = m.capturedEnd();
        }
    }
    out += QStringView(text).mid(last);
    return out;
}

// Drops every <name ...>...</name> element (case-insensitive), the first closing tag ending each one; an
// opening without a closing after it stays. One pass: each search starts where the last one ended, so many
// openings without their end cost no more than one scan.
QString removeElements(const QString &html, const QString &name)
{
    const QString opening = u'<' + name;
    const QString closing = QStringLiteral("</") + name + u'>';
    QString out;
    qsizetype last = 0;
    for (;;) {
        const qsizetype start = html.indexOf(opening, last, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype tagEnd = html.indexOf(u'>', start + opening.size());
        if (tagEnd < 0)
            break;
        const qsizetype close = html.indexOf(closing, tagEnd + 1, Qt::CaseInsensitive);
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

QString markAnchorsAndLinks(const QString &html, const HtmlLinkScope &scope, const std::function<void()> &check = {})
{
    static const QRegularExpression tag = compiled(QStringLiteral("<(/?)([A-Za-z][\\w:.-]*)((?:\\s[^>]*)?)>"));
    struct OpenA { bool openedLink; };
    QList<OpenA> stack;
    const auto keep = std::optional<QString>();  // the tag stays as written
    return replaceUpTo(html, html.lastIndexOf(u'>') + 1, tag, [&](const QRegularExpressionMatch &m) {
        const QStringView name = m.capturedView(2);
        const bool isA = name.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0;
        if (!m.capturedView(1).isEmpty()) {
            if (!isA)
                return keep;
            if (stack.isEmpty())
                return std::optional<QString>(QString());
            return std::optional<QString>(stack.takeLast().openedLink ? QString(QChar(navmark::kLinkClose)) : QString());
        }
        const QStringView attrText = m.capturedView(3);
        if (attrText.isEmpty()) {
            if (isA)
                stack.append(OpenA{false});
            return keep;
        }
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
            return keep;
        const bool note = isNoteBody(name, attrs);
        QString markers;
        for (const QString &id : ids)
            markers += navAnchorMarker(scope.docId + u'#' + id, note);
        if (!isA)
            return std::optional<QString>(m.captured(0) + markers);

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
            return std::optional<QString>(markers);
        }
        QString prefix;
        if (!stack.isEmpty() && stack.last().openedLink) {
            prefix = QChar(navmark::kLinkClose);  // a missing end tag never makes links nest
            stack.last().openedLink = false;
        }
        stack.append(OpenA{true});
        return std::optional<QString>(prefix + markers + navLinkOpenMarker(*target, isNoteReference(attrs)));
    }, check);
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
    explicit ImageTagFinder(const QString &text) : t(text), n(text.size()) {}

    std::optional<ImageTag> next(qsizetype from)
    {
        qsizetype start = from;
        while (true) {
            start = t.indexOf(u'<', start);
            if (start < 0)
                return std::nullopt;
            qsizetype nameEnd = -1;
            if (matchesAt(start + 1, u"img"))
                nameEnd = start + 4;
            else if (matchesAt(start + 1, u"image"))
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
                for (const char16_t *attr : {u"src", u"xlink:href", u"href"})
                    if (matchesAt(p, attr)) {
                        k = p + qsizetype(std::char_traits<char16_t>::length(attr));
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
                return ImageTag{start, gt + 1, t.mid(k + 1, close - k - 1)};
            }
            // No source attribute before this tag's first '>': a later start inside it fails the same way.
            start = tagEnd;
        }
    }

private:
    bool matchesAt(qsizetype at, const char16_t *word) const
    {
        const QStringView w(word);
        return at + w.size() <= n && QStringView(t).mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0;
    }
    qsizetype find(char16_t c, qsizetype from, qsizetype &noneFrom) const
    {
        if (from >= noneFrom)
            return -1;
        const qsizetype at = t.indexOf(QChar(c), from);
        if (at < 0)
            noneFrom = from;
        return at;
    }

    const QString &t;
    qsizetype n;
    qsizetype noGtFrom = LLONG_MAX, noDqFrom = LLONG_MAX, noSqFrom = LLONG_MAX;
};

bool hasImageTag(const QString &text)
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

bool hasVisibleText(const QString &fragment)
{
    const QString plain = stripNavMarkers(decodeHtmlEntities(removeTags(fragment)));
    for (QChar c : plain)
        if (!isSpace(c.unicode()))
            return true;
    return false;
}

QString markImages(const QString &html, const HtmlImageCallback &image)
{
    ImageTagFinder finder(html);
    QString out;
    qsizetype last = 0;
    for (auto tag = finder.next(0); tag; tag = finder.next(tag->end)) {
        out += QStringView(html).mid(last, tag->start - last);
        const QString src = navmark::trimmed(decodeHtmlEntities(tag->source));
        if (!src.isEmpty())
            if (std::optional<QString> replacement = image(src))
                out += QChar(0) + *replacement + QChar(0);
        last = tag->end;
    }
    out += QStringView(html).mid(last);
    return out;
}

QString markStandaloneImages(const QString &html, const HtmlImageCallback &image)
{
    if (!hasImageTag(html))
        return html;
    static const QRegularExpression figcaption = compiled(QStringLiteral("<\\s*figcaption\\b"),
                                                          QRegularExpression::CaseInsensitiveOption);
    // Piece by piece into one text: a chapter of thousands of pictures holds no list of its pieces.
    QString out;
    out.reserve(html.size());
    bool first = true;
    for (const QStringView view : QStringView(html).tokenize(QChar(0))) {
        if (!first)
            out += QChar(0);
        first = false;
        QString piece = view.toString();
        if (hasImageTag(piece)) {
            if (!hasVisibleText(piece)) {
                piece = markImages(piece, image);
            } else {
                const QRegularExpressionMatch m = figcaption.match(piece);
                if (m.hasMatch() && m.capturedStart() > 0) {
                    const QString before = piece.left(m.capturedStart());
                    if (hasImageTag(before) && !hasVisibleText(before))
                        piece = markImages(before, image) + QChar(0) + piece.mid(m.capturedStart());
                }
            }
        }
        out += piece;
    }
    return out;
}

QString collapsePlain(QStringView piece)
{
    QString out;
    out.reserve(piece.size());
    bool inSpace = false;
    for (QChar c : piece) {
        if (isSpace(c.unicode())) {
            if (!inSpace)
                out += u' ';
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return navmark::trimmed(out);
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

    static const QRegularExpression blockBoundary = compiled(
        QStringLiteral("</\\s*(p|div|li|h[1-6]|tr|blockquote|section|article|figcaption|figure)\\s*>"
                       "|<\\s*br\\s*/?\\s*>|<\\s*mbp:pagebreak\\s*/?\\s*>"
                       "|</?\\s*(p|div|h[1-6]|li|tr|blockquote|section|article)\\s*[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString boundary(QChar(0));  // shared by every match, never copied
    s = replaceUpTo(s, s.lastIndexOf(u'>') + 1, blockBoundary,
                    [](const QRegularExpressionMatch &) { return std::optional<QString>(boundary); }, checkpoint);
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
