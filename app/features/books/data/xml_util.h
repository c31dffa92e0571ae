#pragma once

#include <QString>

#include <pugixml.hpp>

#include <cstring>
#include <functional>

// Small helpers over pugixml for the container readers. Every walk is iterative: a document nested ten
// thousand levels deep costs no stack. pugixml never loads a DTD or expands entities beyond the five
// predefined ones and numeric references.
namespace xmlu {

// Parses bytes as UTF-8, each malformed sequence read as U+FFFD; returns the parser's description on failure, an
// empty string on success. The document keeps its own copy of the text.
QString parse(pugi::xml_document &doc, const QByteArray &bytes);
// The same without that copy: the document's names and texts live in `bytes`, which the parse rewrites and which
// must outlive `doc`. Valid UTF-8 (nearly every file) is parsed where it lies, so a large document costs its
// bytes once instead of four times (the bytes, a UTF-16 decoding, its UTF-8 encoding and the parser's copy).
QString parseInPlace(pugi::xml_document &doc, QByteArray &bytes);

inline QString qname(const pugi::xml_node &n) { return QString::fromUtf8(n.name()); }
QString localName(const pugi::xml_node &n);
inline bool hasLocalName(const pugi::xml_node &n, const char *local)
{
    const char *name = n.name();
    const char *colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// Pre-order walk over the element descendants of `root` (not root itself). Return false from `fn` to skip
// an element's subtree.
void forEachElement(const pugi::xml_node &root, const std::function<bool(const pugi::xml_node &)> &fn);
// The same walk, also giving each element the number of its ancestors below root for which `counted` holds
// (kept on the way down, so deep nesting costs nothing more).
void forEachElementCounting(const pugi::xml_node &root, const std::function<bool(const pugi::xml_node &)> &counted,
                            const std::function<bool(const pugi::xml_node &, int)> &fn);
pugi::xml_node firstElement(const pugi::xml_node &root, const std::function<bool(const pugi::xml_node &)> &pred);
inline pugi::xml_node firstByQName(const pugi::xml_node &root, const char *qname)
{
    return firstElement(root, [qname](const pugi::xml_node &n) { return std::strcmp(n.name(), qname) == 0; });
}
inline pugi::xml_node firstByLocalName(const pugi::xml_node &root, const char *local)
{
    return firstElement(root, [local](const pugi::xml_node &n) { return hasLocalName(n, local); });
}
pugi::xml_node firstChildByQName(const pugi::xml_node &parent, const char *qname);

// Concatenation of every descendant text and CDATA node.
QString innerText(const pugi::xml_node &n);

inline bool hasAttr(const pugi::xml_node &n, const char *qname) { return bool(n.attribute(qname)); }
inline QString attr(const pugi::xml_node &n, const char *qname)
{
    return QString::fromUtf8(n.attribute(qname).value());
}
// An attribute by its local name in any namespace (the first one found).
pugi::xml_attribute attrByLocalName(const pugi::xml_node &n, const char *local);

}  // namespace xmlu
