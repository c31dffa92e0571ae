/*
 * Turns the text of a catalogue page into an OpdsFeed. parseOpdsFeed picks the parser by the first
 * character that is not white space: "{" leads to the OPDS 2 JSON reader, "<" to the OPDS 1 Atom
 * reader, and anything else throws NotOpdsFeed, as both readers do for a document that is not a
 * feed. Both readers resolve links against the page's address and drop those that do not lead to
 * http(s). Searching takes two steps: a template comes from the feed or from
 * parseOpenSearchTemplate, then searchUri fills in the terms. The format functions at the end rank
 * and label acquisitions by media type.
 */
#include "features/book_servers/domain/opds_feed.h"

#include "features/books/data/book_formats.h"
#include "features/books/data/xml_util.h"

#include "core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <cstring>
#include <string_view>

namespace {

// Used as a prefix for OPDS 2 links, so longer relations such as ".../acquisition/open-access"
// count as well.
const QString kAcquisitionRel = QStringLiteral("http://opds-spec.org/acquisition");
const char *const kStreamNs = "http://vaemendis.net/opds-pse/ns";

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The address links are resolved against, with whether it is an http(s) address worked out once.
struct LinkBase
{
    QUrl url;
    bool web;
    // The conversion is implicit, so a caller with a plain QUrl can call resolveLink directly, at
    // the price of one isWebUrl check per call. parseOpds1 builds one LinkBase for all its entries
    // instead.
    LinkBase(const QUrl &u) : url(u), web(isWebUrl(u)) {}  // NOLINT: a plain address converts as it is
};

// A link resolved against the feed; none for a blank link or one that leads anywhere but an http(s) address.
std::optional<QUrl> resolveLink(const LinkBase &base, const QString &href)
{
    // An empty reference resolves to the base itself, so without this test a blank link would
    // point back at the feed.
    if (href.isEmpty())
        return std::nullopt;
    const QUrl relative(href);
    QUrl resolved = base.url.resolved(relative);
    // A reference with neither scheme nor authority (the usual "/path") keeps the base's, so the base's check
    // answers for it.
    const bool keepsBase = relative.scheme().isEmpty() && !href.startsWith(QLatin1String("//"));
    if (keepsBase ? !(base.web && resolved.isValid()) : !isWebUrl(resolved))
        return std::nullopt;
    return resolved;
}

std::optional<QString> resolveTemplate(const LinkBase &base, QString link)
{
    link.replace(QLatin1String("{searchTerms}"), QLatin1String("xsearchtermsx"))
        .replace(QLatin1String("{pageNumber}"), QLatin1String("xpagenumberx"))
        .replace(QLatin1String("{maxWidth}"), QLatin1String("xmaxwidthx"))
        .remove(QLatin1String("{startPage?}"))
        .remove(QLatin1String("{startIndex?}"))
        .remove(QLatin1String("{count?}"))
        .remove(QLatin1String("{language?}"));
    const auto resolved = resolveLink(base, link);
    if (!resolved)
        return std::nullopt;
    // The encoded form keeps existing escapes such as "%26" as they are, so the text can be parsed
    // as an address again once the placeholders are filled.
    QString text = resolved->toString(QUrl::FullyEncoded);
    text.replace(QLatin1String("xsearchtermsx"), QLatin1String("{searchTerms}"))
        .replace(QLatin1String("xpagenumberx"), QLatin1String("{pageNumber}"))
        .replace(QLatin1String("xmaxwidthx"), QLatin1String("{maxWidth}"));
    return text;
}

QString stripTags(QString text)
{
    // Most summaries are plain text: nothing below would change them but the trim (one look at each character).
    const auto marked = [&text] {
        // Looks for what the replacements below act on: a tag, an entity, a tab or two spaces in a
        // row. A single space does not count, since squeezing would leave it alone.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == u'<' || c == u'&' || c == u'\t' || (c == u' ' && i + 1 < text.size() && text.at(i + 1) == u' '))
                return true;
        }
        return false;
    };
    if (!marked())
        return text.trimmed();
    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?>|</p>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression spaces(QStringLiteral("[ \\t]+"));
    // Breaks must become newlines before the tags go, or "<p>One</p><p>Two</p>" would read
    // "OneTwo" instead of two lines. Entities are decoded after the tags are removed, so an
    // escaped "&lt;b&gt;" survives as the visible text "<b>".
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    text.replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"));
    // Only spaces and tabs are squeezed; the newlines made from breaks have to stay.
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

bool isRefusedAcquisition(std::string_view rel, bool opds2)
{
    // Tests the end of the relation, so ".../acquisition/buy" is refused while a bare
    // ".../acquisition" passes. For OPDS 2 only "buy" and "borrow" are refused; subscriptions and
    // samples stay acquisitions there.
    return rel.ends_with("/buy") || rel.ends_with("/borrow")
           || (!opds2 && (rel.ends_with("/subscribe") || rel.ends_with("/sample")));
}

bool isRefusedAcquisition(const QString &rel, bool opds2)
{
    // The view passed on points into these bytes, so they need a name that lives until the call
    // returns.
    const QByteArray bytes = rel.toUtf8();
    return isRefusedAcquisition(std::string_view(bytes.constData(), size_t(bytes.size())), opds2);
}

// ---- OPDS 1 ----

// An element's text; one text child (the usual case) is read without gathering.
QString elementText(const pugi::xml_node &c)
{
    // The shortcut holds only for a lone text or CDATA child. Text split into several nodes, or
    // mixed with elements, has to be gathered by innerText.
    const pugi::xml_node only = c.first_child();
    if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return QString::fromUtf8(only.value());
    return xmlu::innerText(c);
}

// The first child with this local name that has non-blank text. Blank ones are passed over:
// "<title/>" followed by "<title>A</title>" gives "A".
std::optional<QString> childText(const pugi::xml_node &parent, const char *local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !xmlu::hasLocalName(c, local))
            continue;
        QString text = elementText(c).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

template <class Fn>
void forChildren(const pugi::xml_node &parent, const char *local, Fn fn)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && xmlu::hasLocalName(c, local))
            fn(c);
}

// The namespace a prefix stands for at `node` (declarations on the node or its ancestors).
QByteArray namespaceOf(pugi::xml_node node, const QByteArray &prefix)
{
    const QByteArray decl = "xmlns:" + prefix;
    // The walk starts at the node and goes up, so the nearest declaration wins when an inner
    // element binds the same prefix anew. A prefix that is nowhere declared gives an empty array.
    for (; node; node = node.parent())
        if (pugi::xml_attribute a = node.attribute(decl.constData()))
            return QByteArray(a.value());
    return {};
}

// The page count of a stream link. The attribute is recognised by its namespace, so a feed may
// bind any prefix to it.
std::optional<QString> streamCount(const pugi::xml_node &link)
{
    for (pugi::xml_attribute a = link.first_attribute(); a; a = a.next_attribute()) {
        const QByteArray name(a.name());
        const qsizetype colon = name.lastIndexOf(':');
        // A colon position above 0 requires a non-empty prefix; a plain "count" attribute gives -1
        // and is ignored.
        if (colon > 0 && name.mid(colon + 1) == "count" && namespaceOf(link, name.left(colon)) == kStreamNs)
            return QString::fromUtf8(a.value());
    }
    // Accepts the usual prefix even where its declaration is absent or names another namespace.
    if (pugi::xml_attribute a = link.attribute("pse:count"))
        return QString::fromUtf8(a.value());
    return std::nullopt;
}

const char *localName(const pugi::xml_node &n)
{
    // The result points into the node's own name, so it is valid only as long as the document is.
    const char *name = n.name();
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

QString hrefText(const char *value) { return QString::fromUtf8(value).trimmed(); }

// A link's href (null when absent), rel and type (empty when absent), read in one pass over its attributes;
// the first of a repeated name counts.
struct LinkAttributes
{
    // The pointer and both views refer to the document's text and must not outlive it.
    const char *href = nullptr;
    std::string_view rel, type;

    explicit LinkAttributes(const pugi::xml_node &link)
    {
        const char *relValue = nullptr, *typeValue = nullptr;
        for (pugi::xml_attribute a = link.first_attribute(); a; a = a.next_attribute()) {
            const char *name = a.name();
            if (!href && std::strcmp(name, "href") == 0)
                href = a.value();
            else if (!relValue && std::strcmp(name, "rel") == 0)
                relValue = a.value();
            else if (!typeValue && std::strcmp(name, "type") == 0)
                typeValue = a.value();
        }
        // A string_view must not be built from a null pointer, so an absent attribute becomes an
        // empty view. Callers can therefore not tell a missing rel from an empty one.
        rel = relValue ? relValue : "";
        type = typeValue ? typeValue : "";
    }
};

enum class LinkKind { Image, Thumbnail, Stream, Acquisition, Other };

// Sorts an OPDS 1 relation into what parseAtomEntry does with it. The picture relations are
// compared whole, so "image/thumbnail" is not taken for "image". Acquisition is a prefix match
// that still includes the refused kinds, which the caller filters out. Sort and group relations,
// and an empty one, end as Other, where the caller tests for navigation.
LinkKind linkKind(std::string_view rel)
{
    constexpr std::string_view opds = "http://opds-spec.org/";
    if (rel.starts_with(opds)) {
        const std::string_view rest = rel.substr(opds.size());
        if (rest == "image" || rest == "cover")
            return LinkKind::Image;
        if (rest == "image/thumbnail" || rest == "thumbnail")
            return LinkKind::Thumbnail;
        return rest.starts_with("acquisition") ? LinkKind::Acquisition : LinkKind::Other;
    }
    if (rel == "x-stanza-cover-image")
        return LinkKind::Image;
    if (rel == "x-stanza-cover-image-thumbnail")
        return LinkKind::Thumbnail;
    return rel == "http://vaemendis.net/opds-pse/stream" ? LinkKind::Stream : LinkKind::Other;
}

// One pass over the entry's children: the first non-blank title, id, summary and content, every author's name,
// and the links by their relation (compared as bytes; only the links kept are turned into text).
OpdsEntry parseAtomEntry(const pugi::xml_node &node, const LinkBase &base)
{
    OpdsEntry entry;
    std::optional<QString> id, summary, content;
    // Picture links are resolved once all are known, and only as far as needed: the first thumbnail that
    // resolves, else the first image that does. Until then they stay the document's own text.
    QVarLengthArray<const char *, 2> images, thumbnails;
    // Fills a slot once. A blank element leaves it open, so a later one with text can still fill
    // it.
    const auto firstText = [](std::optional<QString> &slot, const pugi::xml_node &c) {
        if (slot)
            return;
        QString text = elementText(c).trimmed();
        if (!text.isEmpty())
            slot = std::move(text);
    };
    std::optional<QString> title;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // Prefixes are ignored, so "atom:title" and "title" are read alike.
        const std::string_view local = localName(c);
        if (local == "title") {
            firstText(title, c);
        } else if (local == "id") {
            firstText(id, c);
        } else if (local == "summary") {
            firstText(summary, c);
        } else if (local == "content") {
            firstText(content, c);
        } else if (local == "author") {
            // Names are joined in document order: "Ann" and "Bo" become "Ann, Bo". An author
            // without a name adds nothing, not even a comma.
            if (auto name = childText(c, "name")) {
                if (entry.author)
                    *entry.author += QStringLiteral(", ") + *name;
                else
                    entry.author = std::move(name);
            }
        } else if (local == "link") {
            const LinkAttributes a(c);
            if (!a.href)
                continue;
            const auto href = [&] { return hrefText(a.href); };
            switch (linkKind(a.rel)) {
            case LinkKind::Image:
                images.append(a.href);
                break;
            case LinkKind::Thumbnail:
                thumbnails.append(a.href);
                break;
            case LinkKind::Stream: {
                bool ok = false;
                // A missing count reads as empty text, fails the conversion and drops the link, as
                // does "0": a stream without a known number of pages is not offered. Of several
                // usable stream links the last one stays.
                const int count = streamCount(c).value_or(QString()).trimmed().toInt(&ok);
                if (!ok || count < 1)
                    break;
                if (auto tmpl = resolveTemplate(base, href()))
                    entry.pageStream = OpdsPageStream{*tmpl, count};
                break;
            }
            case LinkKind::Acquisition:
                if (isRefusedAcquisition(a.rel, false))
                    break;
                if (auto url = resolveLink(base, href()))
                    entry.acquisitions.append({*url, QString::fromUtf8(a.type.data(), qsizetype(a.type.size()))});
                break;
            case LinkKind::Other:
                // The first link that fits and resolves becomes the way into a sub-catalogue; one
                // that fails to resolve leaves the field empty for the next. The type must name a
                // feed and the relation must be one that leads onward, so a "self" link is not
                // followed.
                if (!entry.navigation
                    && (a.type.find("atom+xml") != std::string_view::npos || a.type.find("opds+json") != std::string_view::npos)
                    && (a.rel.empty() || a.rel == "subsection" || a.rel == "alternate"
                        || a.rel.starts_with("http://opds-spec.org/sort") || a.rel.starts_with("http://opds-spec.org/group")))
                    entry.navigation = resolveLink(base, href());
                break;
            }
        }
    }
    entry.title = title.value_or(QString());
    // An entry without an id is known by its title, which is itself empty when the entry has none.
    entry.id = id.value_or(entry.title);
    // The content stands in only when no summary had text.
    if (!summary)
        summary = std::move(content);
    if (summary)
        entry.summary = stripTags(*summary);
    for (const auto *hrefs : {&thumbnails, &images}) {
        // The assignment inside the condition is intended: it stores the result and tests it, so a
        // link that fails leaves the field empty for the next.
        for (const char *href : *hrefs)
            if ((entry.thumbnail = resolveLink(base, hrefText(href))))
                break;
        if (entry.thumbnail)
            break;
    }
    return entry;
}

// A document type declaration can define entities; catalogue feeds never need one.
bool declaresDocumentType(const QByteArray &bytes)
{
    // One pass over the rare "!" rather than one search per spelling over the whole page.
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    for (const char *p = begin; (p = static_cast<const char *>(std::memchr(p, '!', size_t(end - p)))); ++p) {
        // The length test covers the "!" and the seven letters after it, so memcmp stays inside
        // the buffer; p > begin does the same for the look back at "<". The match is on bytes
        // anywhere in the text, comments and CDATA included.
        if (p > begin && p[-1] == '<' && end - p >= 8
            && (std::memcmp(p + 1, "DOCTYPE", 7) == 0 || std::memcmp(p + 1, "doctype", 7) == 0))
            return true;
    }
    return false;
}

OpdsFeed parseOpds1(const QString &text, const QUrl &base)
{
    // Needs a buffer of its own that may be written to, since parsing in place works on these
    // bytes. The document type check therefore comes first, while they are still as received.
    QByteArray bytes = text.toUtf8();
    if (declaresDocumentType(bytes))
        throw NotOpdsFeed();
    // The document is built over `bytes` itself (declared before it, so it outlives it): no second copy of the page.
    pugi::xml_document doc;
    if (!xmlu::parseInPlace(doc, bytes).isEmpty())
        throw NotOpdsFeed();
    const pugi::xml_node root = doc.document_element();
    // Any well-formed XML gets this far, an HTML page for example; the root's local name decides
    // whether it is a feed.
    if (!root || !xmlu::hasLocalName(root, "feed"))
        throw NotOpdsFeed();

    OpdsFeed feed;
    feed.url = base;
    forChildren(root, "link", [&](const pugi::xml_node &link) {
        const QString rel = xmlu::attr(link, "rel");
        const QString type = xmlu::attr(link, "type");
        const QString href = xmlu::attr(link, "href").trimmed();
        if (rel == QLatin1String("next")) {
            // Each "next" link overwrites the one before, even with none when it does not resolve.
            feed.next = resolveLink(base, href);
        } else if (rel == QLatin1String("search") && xmlu::hasAttr(link, "href")) {
            // A search link either names a description document, to be fetched and given to
            // parseOpenSearchTemplate, or is itself a template. A feed may offer both, so each has
            // its own field, and a link that does not resolve leaves an earlier find in place.
            if (type.contains(QLatin1String("opensearchdescription"))) {
                if (auto url = resolveLink(base, href))
                    feed.searchDescription = url;
            } else if (href.contains(QLatin1String("{searchTerms}"))) {
                if (auto tmpl = resolveTemplate(base, href))
                    feed.searchTemplate = tmpl;
            }
        }
    });
    feed.title = childText(root, "title").value_or(QString());
    // Counts all children, not just entries. That is an upper limit for the list, found without
    // comparing names, and it spares the list from growing while entries are added.
    qsizetype children = 0;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        ++children;
    feed.entries.reserve(children);
    const LinkBase linkBase(base);
    forChildren(root, "entry", [&](const pugi::xml_node &e) { feed.entries.append(parseAtomEntry(e, linkBase)); });
    return feed;
}

// ---- OPDS 2 ----

QList<QJsonObject> objects(const QJsonValue &value)
{
    QList<QJsonObject> out;
    // A missing member or one that is not an array reads as an empty array, so callers need no
    // check of their own. Items that are not objects are skipped.
    for (const QJsonValue &v : value.toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

// Absent and null members read as empty text; any other value in its text form.
QString textOf(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull() ? QString() : JsonRead::textOf(v);
}

// The relation may be one string or an array of them; both become a list. A missing one gives an
// empty list, which matches no relation.
QStringList rels(const QJsonObject &link)
{
    const QJsonValue rel = link.value(QLatin1String("rel"));
    if (rel.isString())
        return {rel.toString()};
    QStringList out;
    if (rel.isArray())
        for (const QJsonValue &v : rel.toArray())
            out << textOf(v);
    return out;
}

std::optional<QUrl> jsonLink(const QUrl &base, const QJsonObject &link)
{
    const QJsonValue href = link.value(QLatin1String("href"));
    if (!href.isString())
        return std::nullopt;
    return resolveLink(base, href.toString());
}

// Reads an author given as a string, as an object with a "name", or as an array mixing the two:
// ["Ann", {"name": "Bo"}] gives "Ann, Bo". None when nothing in it yields a name.
std::optional<QString> names(const QJsonValue &v)
{
    QStringList out;
    if (v.isString()) {
        out << v.toString();
    } else if (v.isObject()) {
        if (v.toObject().contains(QLatin1String("name")))
            out << textOf(v.toObject().value(QLatin1String("name")));
    } else if (v.isArray()) {
        for (const QJsonValue &item : v.toArray()) {
            if (item.isString())
                out << item.toString();
            else if (item.isObject() && item.toObject().contains(QLatin1String("name")))
                out << textOf(item.toObject().value(QLatin1String("name")));
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out.join(QStringLiteral(", "));
}

std::optional<OpdsEntry> navigationItem(const QUrl &base, const QJsonObject &item)
{
    const auto url = jsonLink(base, item);
    // An item that leads nowhere is useless as navigation and is dropped. The resolved address
    // also serves as the id.
    if (!url)
        return std::nullopt;
    OpdsEntry entry;
    entry.title = textOf(item.value(QLatin1String("title")));
    entry.id = url->toString();
    entry.navigation = url;
    return entry;
}

// Reads one book of an OPDS 2 feed; none when it has no metadata object. A book without any usable
// link is still returned.
std::optional<OpdsEntry> publication(const QUrl &base, const QJsonObject &item)
{
    const QJsonValue metaValue = item.value(QLatin1String("metadata"));
    if (!metaValue.isObject())
        return std::nullopt;
    const QJsonObject meta = metaValue.toObject();
    OpdsEntry entry;
    entry.title = textOf(meta.value(QLatin1String("title")));
    for (const QJsonObject &link : objects(item.value(QLatin1String("links")))) {
        const auto url = jsonLink(base, link);
        if (!url)
            continue;
        const QString type = textOf(link.value(QLatin1String("type")));
        const QStringList linkRels = rels(link);
        // A link may carry several relations. One acquisition relation is enough to make it a
        // download, and one refused relation is enough to reject it.
        const bool acquisition = std::any_of(linkRels.begin(), linkRels.end(),
                                             [](const QString &r) { return r.startsWith(kAcquisitionRel); });
        if (acquisition) {
            const bool refused = std::any_of(linkRels.begin(), linkRels.end(),
                                             [](const QString &r) { return isRefusedAcquisition(r, true); });
            if (!refused)
                entry.acquisitions.append({*url, type});
        } else if (linkRels.contains(QLatin1String("self")) || type.contains(QLatin1String("opds"))) {
            // Reached only by links that are no acquisition; the first that resolves is kept.
            if (!entry.navigation)
                entry.navigation = url;
        }
    }
    for (const QJsonObject &image : objects(item.value(QLatin1String("images")))) {
        if (auto url = jsonLink(base, image)) {
            entry.thumbnail = url;
            break;
        }
    }
    const QJsonValue identifier = meta.value(QLatin1String("identifier"));
    // Only an absent or null identifier falls back to the title; a number is taken in its text
    // form.
    entry.id = identifier.isUndefined() || identifier.isNull() ? entry.title : textOf(identifier);
    entry.author = names(meta.value(QLatin1String("author")));
    const QJsonValue description = meta.value(QLatin1String("description"));
    if (description.isString())
        entry.summary = stripTags(description.toString());
    // Something to download outweighs a link to follow, so navigation remains only on entries
    // without an acquisition.
    if (!entry.acquisitions.isEmpty())
        entry.navigation.reset();
    return entry;
}

OpdsFeed parseOpds2(const QString &text, const QUrl &base)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw NotOpdsFeed();
    const QJsonObject root = doc.object();
    // Being a JSON object proves little, so the metadata and at least one of the three lists are
    // required. An empty list is enough, which lets an empty catalogue parse.
    if (!root.value(QLatin1String("metadata")).isObject()
        || !(root.contains(QLatin1String("navigation")) || root.contains(QLatin1String("publications"))
             || root.contains(QLatin1String("groups"))))
        throw NotOpdsFeed();

    OpdsFeed feed;
    feed.url = base;
    for (const QJsonObject &link : objects(root.value(QLatin1String("links")))) {
        const QStringList linkRels = rels(link);
        if (linkRels.contains(QLatin1String("next")))
            feed.next = jsonLink(base, link);
        if (linkRels.contains(QLatin1String("search")) && link.value(QLatin1String("href")).isString()) {
            QString href = link.value(QLatin1String("href")).toString();
            // Rewrites the one URI template form handled here: "/search{?query}" becomes
            // "/search?query={searchTerms}", the notation searchUri fills in. Other links pass
            // unchanged.
            href.replace(QLatin1String("{?query}"), QLatin1String("?query={searchTerms}"));
            if (auto tmpl = resolveTemplate(base, href))
                feed.searchTemplate = tmpl;
        }
    }
    auto addNavigation = [&](const QJsonValue &list) {
        for (const QJsonObject &item : objects(list))
            if (auto e = navigationItem(base, item))
                feed.entries.append(*e);
    };
    auto addPublications = [&](const QJsonValue &list) {
        for (const QJsonObject &item : objects(list))
            if (auto e = publication(base, item))
                feed.entries.append(*e);
    };
    // The order here is the order of the entries: navigation, publications, then each group's own
    // two lists. Groups are flattened into the feed and their titles are not read.
    addNavigation(root.value(QLatin1String("navigation")));
    addPublications(root.value(QLatin1String("publications")));
    for (const QJsonObject &group : objects(root.value(QLatin1String("groups")))) {
        addNavigation(group.value(QLatin1String("navigation")));
        addPublications(group.value(QLatin1String("publications")));
    }
    feed.title = textOf(root.value(QLatin1String("metadata")).toObject().value(QLatin1String("title")));
    return feed;
}

QString cutType(const QString &mediaType)
{
    // "Application/EPUB+zip; charset=x" becomes "application/epub+zip", so parameters and letter
    // case do not matter when types are compared.
    return mediaType.section(u';', 0, 0).trimmed().toLower();
}

}  // namespace

std::optional<OpdsAcquisition> OpdsEntry::bestAcquisition() const
{
    std::optional<OpdsAcquisition> best;
    int bestRank = 0;
    for (const OpdsAcquisition &a : acquisitions) {
        const auto rank = opdsFormatRank(a.type);
        // A lower rank is better. The strict comparison keeps the first of two equals, and types
        // without a rank are skipped, so the result can be none although acquisitions exist.
        // bestRank means nothing until best is set, hence the test of best first.
        if (rank && (!best || *rank < bestRank)) {
            best = a;
            bestRank = *rank;
        }
    }
    return best;
}

std::optional<QString> OpdsEntry::formatLabel() const
{
    if (const auto best = bestAcquisition())
        return opdsFormatLabel(best->type);
    // A page stream gives the label only when no acquisition has a rank.
    if (pageStream)
        return QStringLiteral("CBZ");
    return std::nullopt;
}

bool OpdsFeed::isNavigation() const
{
    // all_of is true for an empty list, so without the first test an empty feed would count as
    // navigation.
    return !entries.isEmpty()
           && std::all_of(entries.begin(), entries.end(), [](const OpdsEntry &e) { return e.isNavigation(); });
}

OpdsFeed parseOpdsFeed(const QString &text, const QUrl &base)
{
    // Measured before any conversion, so an oversized page is refused without being copied or
    // parsed.
    if (text.size() > kMaxOpdsFeedBytes)
        throw NotOpdsFeed();
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && text.at(i) == u'{')
        return parseOpds2(text.mid(i), base);
    if (i < text.size() && text.at(i) == u'<')
        return parseOpds1(text.mid(i), base);
    throw NotOpdsFeed();
}

std::optional<QString> parseOpenSearchTemplate(const QString &text, const QUrl &base)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > kMaxOpdsFeedBytes || declaresDocumentType(bytes))
        return std::nullopt;
    pugi::xml_document doc;
    if (!xmlu::parse(doc, bytes).isEmpty())
        return std::nullopt;
    // A template of an Atom type wins wherever it stands; otherwise the first other one that
    // resolves is used. An HTML template followed by an Atom one therefore gives the Atom one.
    // Failure is reported as none, not thrown.
    std::optional<QString> fallback;
    std::optional<QString> atom;
    xmlu::forEachElement(doc, [&](const pugi::xml_node &n) {
        if (atom)
            return false;
        if (!xmlu::hasLocalName(n, "Url"))
            return true;
        const QString tmpl = xmlu::attr(n, "template");
        // An address without the placeholder has no place for the terms and cannot serve as a
        // search.
        if (!tmpl.contains(QLatin1String("{searchTerms}")))
            return true;
        const auto resolved = resolveTemplate(base, tmpl);
        if (!resolved)
            return true;
        if (xmlu::attr(n, "type").contains(QLatin1String("atom")))
            atom = resolved;
        else if (!fallback)
            fallback = resolved;
        return true;
    });
    return atom ? atom : fallback;
}

QUrl searchUri(const QString &searchTemplate, const QString &terms)
{
    // Encoding comes before insertion, so the terms cannot add parameters of their own: "war &
    // peace" becomes "war%20%26%20peace", then "war+%26+peace". A plus typed by the user is
    // already "%2B" by then and is not mixed up with a space.
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(terms));
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    QString text = searchTemplate;
    text.replace(QLatin1String("{searchTerms}"), encoded);
    return QUrl(text);
}

std::optional<int> opdsFormatRank(const QString &mediaType)
{
    // None for a type without a rank, which bestAcquisition takes as a format not to offer.
    return bookMediaTypeRank(cutType(mediaType));
}

QString opdsFormatLabel(const QString &mediaType)
{
    const QString t = cutType(mediaType);
    if (const std::optional<BookFormat> format = bookFormatOfMediaType(t))
        return bookFormatName(*format).toUpper();
    // A type no format declares, named as near as its words allow.
    auto has = [&](const char *s) { return t.contains(QLatin1String(s)); };
    // The order of the tests matters from here on: a type such as "application/x-epub+zip" also
    // contains "zip" and must be caught as EPUB first.
    if (has("epub"))
        return QStringLiteral("EPUB");
    if (has("pdf"))
        return QStringLiteral("PDF");
    if (has("rar") || has("cbr"))
        return QStringLiteral("CBR");
    if (has("cbt") || has("tar"))
        return QStringLiteral("CBT");
    if (has("zip") || has("cbz"))
        return QStringLiteral("CBZ");
    if (has("mobi") || has("amazon"))
        return QStringLiteral("MOBI");
    if (has("word"))
        return QStringLiteral("DOCX");
    // Has to come before the general audio test, which would label MP3 files M4B.
    if (t.startsWith(QLatin1String("audio/mpeg")) || has("mp3"))
        return QStringLiteral("MP3");
    if (t.startsWith(QLatin1String("audio/")))
        return QStringLiteral("M4B");
    if (t.startsWith(QLatin1String("text/")))
        return QStringLiteral("TXT");
    // The last resort is the subtype: "image/jpeg" gives "JPEG". Text without a slash is used
    // whole.
    return t.section(u'/', -1).toUpper();
}
