/*
 * Loads XML into pugixml trees and walks them. Bytes are first mended into valid UTF-8, and both
 * parse functions report the outcome as a string that is empty on success. The tree walks run in
 * document order with a loop instead of recursion, so deep nesting does not use up the stack, and
 * they stay below the given root, which is not visited itself.
 */
#include "features/books/data/xml_util.h"

#include "features/books/data/text_decoding.h"

#include <QByteArray>
#include <QByteArrayView>

namespace xmlu {

namespace {

// Keeps text nodes made of whitespace alone, which the default drops; otherwise the space between
// two inline elements would be missing from innerText.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

QString describe(const pugi::xml_parse_result &r)
{
    if (r)
        return QString();
    return QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(r.description())).arg(qint64(r.offset));
}

// Malformed sequences become U+FFFD; valid UTF-8 is left as it is (a leading byte order mark included, which
// the parser skips).
void makeValidUtf8(QByteArray &bytes)
{
    if (!QByteArrayView(bytes).isValidUtf8())
        bytes = decodeUtf8Lenient(bytes).toUtf8();
}

}  // namespace

QString parse(pugi::xml_document &doc, const QByteArray &bytes)
{
    QByteArray valid = bytes;  // shared, not copied, unless it must be mended
    makeValidUtf8(valid);
    return describe(doc.load_buffer(valid.constData(), size_t(valid.size()), kParseOptions, pugi::encoding_utf8));
}

// The tree points into bytes, so the array must outlive doc and stay unchanged. Mending comes
// first because it may replace the array. The non-const data() detaches a shared array, so the
// parser does not write into other copies.
QString parseInPlace(pugi::xml_document &doc, QByteArray &bytes)
{
    makeValidUtf8(bytes);
    return describe(doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), kParseOptions, pugi::encoding_utf8));
}

QString localName(const pugi::xml_node &n)
{
    const QString name = qname(n);
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// When fn returns false the element's children are skipped, but the walk goes on with what follows
// it.
void forEachElement(const pugi::xml_node &root, const std::function<bool(const pugi::xml_node &)> &fn)
{
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        bool descend = true;
        if (n.type() == pugi::node_element)
            descend = fn(n);
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}

// The depth given to fn is the number of counted elements between root and the node. With lists
// counted, an outer list gets 0, its item 1, a list inside that item 1 and the inner item 2. The
// test runs on the way down and again on the way up, so counted must answer the same both times.
void forEachElementCounting(const pugi::xml_node &root, const std::function<bool(const pugi::xml_node &)> &counted,
                            const std::function<bool(const pugi::xml_node &, int)> &fn)
{
    auto counts = [&](const pugi::xml_node &n) { return n.type() == pugi::node_element && counted(n); };
    int depth = 0;
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        bool descend = true;
        if (n.type() == pugi::node_element)
            descend = fn(n, depth);
        if (descend && n.first_child()) {
            if (counts(n))
                ++depth;
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling()) {
            n = n.parent();
            if (n && n != root && counts(n))
                --depth;
        }
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}

pugi::xml_node firstElement(const pugi::xml_node &root, const std::function<bool(const pugi::xml_node &)> &pred)
{
    pugi::xml_node found;
    forEachElement(root, [&](const pugi::xml_node &n) {
        // Returning false does not end the walk, so later siblings are still visited; the !found
        // test keeps the first match.
        if (!found && pred(n))
            found = n;
        return !found;
    });
    return found;
}

pugi::xml_node firstChildByQName(const pugi::xml_node &parent, const char *qname)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), qname) == 0)
            return c;
    return {};
}

QString innerText(const pugi::xml_node &root)
{
    QByteArray out;
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += n.value();
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
    // Decoded once, after the pieces are joined. Nothing is put between elements, so adjacent
    // paragraphs run together.
    return QString::fromUtf8(out);
}

// The prefix is ignored and the first match wins: asked for "href", it returns an "xlink:href"
// that stands earlier.
pugi::xml_attribute attrByLocalName(const pugi::xml_node &n, const char *local)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

}  // namespace xmlu
