/*
 * Asks a book site for OPDS feeds and reads them with pugixml into search pages and book details.
 * A public call builds a key and a fetch function and hands both to an answer cache, which runs
 * the function only when it remembers nothing for that key. The fetch functions send the request
 * and pass the body to the parsers, which use neither network nor shared state and can be called
 * on their own.
 */
#include "gutenberg_catalog.h"

#include "core/network/http_client.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"
#include "features/books/data/xml_util.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Captures the number at the end of an entry's id, such as 84 from "/ebooks/84.opds". The search
// parser skips entries whose id does not fit.
const QRegularExpression kEbookId(QStringLiteral("/ebooks/(\\d+)\\.opds$"));
// Fits one capitalised word of ASCII letters, such as " (German)"; a suffix of two words stays in
// the title.
const QRegularExpression kLanguageSuffix(QStringLiteral("\\s+\\([A-Z][a-z]+\\)$"));
const QRegularExpression kDownloadCount(QStringLiteral("^\\d+ downloads?$"));
const QRegularExpression kSpaces(QStringLiteral("\\s+"));

// Works on a copy, because replace() edits the string in place.
QString collapse(const QString &text)
{
    return QString(text).replace(kSpaces, QStringLiteral(" ")).trimmed();
}

// A missing child and an empty one both give an empty string, so callers need only one test.
QString childText(const pugi::xml_node &parent, const char *name)
{
    const pugi::xml_node child = parent.child(name);
    return child ? xmlu::innerText(child) : QString();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A catalogue feed never needs a document type, which could define entities.
void loadFeed(pugi::xml_document &doc, const QString &body)
{
    const QByteArray bytes = body.toUtf8();
    // The document type is looked for in the raw bytes, before the parser sees them. A non-empty
    // answer from parse() counts as failure.
    if (bytes.contains("<!DOCTYPE") || bytes.contains("<!doctype") || !xmlu::parse(doc, bytes).isEmpty())
        throw CatalogFormatError("not an OPDS feed");
}

// `length` stays empty when the link gives none or one that is not a number, so an unknown size is
// never taken for 0.
struct EpubLink {
    QString href;
    std::optional<qint64> length;
    bool illustrated = false;
};

QList<EpubLink> epubLinksOf(const pugi::xml_node &entry)
{
    QList<EpubLink> links;
    for (const pugi::xml_node link : entry.children("link")) {
        const QString href = xmlu::attr(link, "href");
        if (xmlu::attr(link, "type") != QLatin1String("application/epub+zip") || href.isEmpty())
            continue;
        // Only the ending of the address tells the two kinds apart: whatever does not end in
        // ".noimages" counts as illustrated.
        EpubLink found{href, std::nullopt, !href.endsWith(QLatin1String(".noimages"))};
        bool ok = false;
        const qint64 length = xmlu::attr(link, "length").toLongLong(&ok);
        if (ok)
            found.length = length;
        links.append(found);
    }
    return links;
}

}  // namespace

QString CatalogBook::pageUrl(const QString &origin) const
{
    return origin + QStringLiteral("/ebooks/%1").arg(id);
}

QString CatalogBook::plainEpubUrl(const QString &origin) const
{
    return origin + QStringLiteral("/ebooks/%1.epub.noimages").arg(id);
}

QString CatalogBook::thumbnailUrl(const QString &origin) const
{
    // arg() fills both places at once: id 84 gives "/cache/epub/84/pg84.cover.small.jpg".
    return origin + QStringLiteral("/cache/epub/%1/pg%1.cover.small.jpg").arg(id);
}

QString CatalogBook::coverUrl(const QString &origin) const
{
    return origin + QStringLiteral("/cache/epub/%1/pg%1.cover.medium.jpg").arg(id);
}

// Turns a name only if it has exactly one comma with text on both sides: "Austen, Jane" becomes
// "Jane Austen". A name with two commas gives three pieces and is returned unchanged.
QString gutenbergDisplayAuthor(const QString &name)
{
    const QStringList pieces = name.split(QLatin1Char(','));
    if (pieces.size() == 2 && !pieces[0].trimmed().isEmpty() && !pieces[1].trimmed().isEmpty())
        return pieces[1].trimmed() + QLatin1Char(' ') + pieces[0].trimmed();
    return name;
}

CatalogPage parseGutenbergSearchFeed(const QString &body, bool languageFiltered)
{
    pugi::xml_document doc;
    loadFeed(doc, body);
    CatalogPage page;
    xmlu::forEachElement(doc, [&](const pugi::xml_node &node) {
        if (std::strcmp(node.name(), "entry") != 0)
            return true;
        const QRegularExpressionMatch id = kEbookId.match(childText(node, "id").trimmed());
        if (!id.hasMatch())
            return true;
        QString title = collapse(childText(node, "title"));
        // With a language filter "Faust (German)" becomes "Faust"; without one the suffix stays
        // and tells editions apart.
        if (languageFiltered)
            title.remove(kLanguageSuffix);
        title = title.trimmed();
        if (title.isEmpty())
            return true;
        const QString content = collapse(childText(node, "content"));
        CatalogBook book{id.captured(1).toInt(), title, std::nullopt};
        // The content line is taken as the author unless it is a download count such as "12
        // downloads", in which case the author stays empty.
        if (!content.isEmpty() && !kDownloadCount.match(content).hasMatch())
            book.author = content;
        page.books.append(book);
        return true;
    });
    const pugi::xml_node root = doc.document_element();
    for (const pugi::xml_node link : root.children("link")) {
        if (xmlu::attr(link, "rel") != QLatin1String("next"))
            continue;
        // The last "next" link decides. Its predecessor's value is dropped even if this link has
        // no usable start_index, and paging then ends.
        page.nextStart.reset();
        if (!xmlu::hasAttr(link, "href"))
            continue;
        bool ok = false;
        // Reads 26 from "/ebooks/search.opds/?start_index=26"; a missing or non-numeric value
        // fails toInt() and sets nothing.
        const int start = QUrlQuery(QUrl(xmlu::attr(link, "href")).query()).queryItemValue(QStringLiteral("start_index")).toInt(&ok);
        if (ok)
            page.nextStart = start;
    }
    return page;
}

CatalogBookDetails parseGutenbergBookFeed(const QString &body, const QString &origin)
{
    pugi::xml_document doc;
    loadFeed(doc, body);
    // Nodes are handles into `doc`, so this list is valid only while `doc` lives.
    QList<pugi::xml_node> entries;
    xmlu::forEachElement(doc, [&](const pugi::xml_node &node) {
        if (std::strcmp(node.name(), "entry") == 0)
            entries.append(node);
        return true;
    });
    CatalogBookDetails details;
    // A readable feed without entries is no error: the details come back empty, with hasEpub
    // false.
    if (entries.isEmpty())
        return details;

    // Choice in three steps: the first entry with an illustrated EPUB, else the first with any
    // EPUB, else the first entry, so that title and summary are still read when there is nothing
    // to download.
    pugi::xml_node chosen;
    for (const pugi::xml_node &entry : entries) {
        const QList<EpubLink> links = epubLinksOf(entry);
        if (std::any_of(links.begin(), links.end(), [](const EpubLink &l) { return l.illustrated; })) {
            chosen = entry;
            break;
        }
    }
    if (!chosen)
        for (const pugi::xml_node &entry : entries)
            if (!epubLinksOf(entry).isEmpty()) {
                chosen = entry;
                break;
            }
    if (!chosen)
        chosen = entries.first();

    // The same preference within the chosen entry: an illustrated link first, then whichever comes
    // first.
    const QList<EpubLink> links = epubLinksOf(chosen);
    std::optional<EpubLink> link;
    for (const EpubLink &l : links)
        if (l.illustrated) {
            link = l;
            break;
        }
    if (!link && !links.isEmpty())
        link = links.first();

    xmlu::forEachElement(chosen, [&](const pugi::xml_node &node) {
        if (xmlu::hasLocalName(node, "p")) {
            const QString text = collapse(xmlu::innerText(node));
            if (text.startsWith(QLatin1String("Summary:"))) {
                // 8 is the length of "Summary:", as 10 below is that of "Downloads:"; change the
                // label and the number together.
                details.summary = nonEmpty(text.mid(8).trimmed());
            } else if (text.startsWith(QLatin1String("Downloads:"))) {
                bool ok = false;
                // Takes the first word after the label, so "Downloads: 1234 in 30 days" gives
                // 1234. A grouped number such as "1,234" does not parse and leaves the count
                // empty.
                const qint64 count = text.mid(10).trimmed().split(QLatin1Char(' ')).first().toLongLong(&ok);
                details.downloads = ok ? std::optional<qint64>(count) : std::nullopt;
            }
        } else if (xmlu::hasLocalName(node, "language")) {
            const QString code = xmlu::innerText(node).trimmed();
            if (!code.isEmpty())
                details.languages.append(code.toLower());
        }
        return true;
    });
    details.title = nonEmpty(collapse(childText(chosen, "title")));
    // With no author element, child() gives a null node, whose own children are null too, so the
    // text is empty and no author is set.
    if (const QString author = collapse(childText(chosen.child("author"), "name")); !author.isEmpty())
        details.author = gutenbergDisplayAuthor(author);
    if (link) {
        // A relative href is resolved against the origin; an absolute one keeps its own host.
        details.epubUrl = QUrl(origin + QLatin1Char('/')).resolved(QUrl(link->href)).toString();
        details.epubBytes = link->length;
        details.hasEpub = true;
    }
    for (const pugi::xml_node category : chosen.children("category")) {
        if (!xmlu::attr(category, "scheme").endsWith(QLatin1String("LCSH")) || !xmlu::hasAttr(category, "term"))
            continue;
        details.subjects.append(xmlu::attr(category, "term"));
    }
    return details;
}

GutenbergCatalog::GutenbergCatalog(QString origin, const Clock &clock)
    : m_origin(std::move(origin)), m_searches(clock), m_details(clock)
{
    // The addresses built from the origin add their own slash, so a trailing one would be doubled.
    while (m_origin.endsWith(QLatin1Char('/')))
        m_origin.chop(1);
    // Created here and not in the initialiser list, because it needs the trimmed origin.
    m_http = std::make_unique<HttpClient>(catalogClientOptions(m_origin, QStringLiteral("Velmora (OPDS reader)"), kMaxFeedBytes));
}

// Defined here because the header only declares HttpClient, and unique_ptr needs the full type to
// delete it.
GutenbergCatalog::~GutenbergCatalog() = default;

GutenbergCatalog &GutenbergCatalog::instance()
{
    return AppScope::instance().get<GutenbergCatalog>();
}

std::unique_ptr<GutenbergCatalog> GutenbergCatalog::create(AppScope &scope)
{
    return std::make_unique<GutenbergCatalog>(ServiceEndpoints::gutenbergOrigin(), scope.clock());
}

// " whales " with "en" gives "whales l.en"; when both are empty the result is empty and no query
// is sent.
QString GutenbergCatalog::searchExpression(const QString &language, const QString &query)
{
    QStringList words;
    if (const QString trimmed = query.trimmed(); !trimmed.isEmpty())
        words << trimmed;
    if (!language.isEmpty())
        words << QStringLiteral("l.") + language;
    return words.join(QLatin1Char(' '));
}

QCoro::Task<CatalogPage> GutenbergCatalog::search(QString language, QString query, int start)
{
    const QString expression = searchExpression(language, query);
    const bool filtered = !language.isEmpty();
    // Capturing by reference works because get() calls this, if at all, before it first suspends,
    // while these locals still exist. fetchSearch() takes its arguments by value, since the
    // request may outlive this coroutine.
    const auto fetch = [&] { return fetchSearch(expression, query, filtered, start); };
    // The key uses the trimmed expression, so queries that differ only in outer blanks share an
    // answer. The start index is part of it, as each page is an answer of its own.
    QCoro::Task<CatalogPage> answer = m_searches.get(expression + QLatin1Char('\n') + QString::number(start), fetch);
    co_return co_await answer;
}

QCoro::Task<CatalogPage> GutenbergCatalog::fetchSearch(QString expression, QString query, bool languageFiltered, int start)
{
    RequestOptions request;
    request.responseType = ResponseType::Plain;
    if (!expression.isEmpty())
        request.query.insert(QStringLiteral("query"), expression);
    // Only browsing without words asks for the most downloaded first; a search with words sends no
    // order.
    if (query.trimmed().isEmpty())
        request.query.insert(QStringLiteral("sort_order"), QStringLiteral("downloads"));
    if (start > 1)
        request.query.insert(QStringLiteral("start_index"), start);
    const HttpResponse response = co_await m_http->get(QStringLiteral("/ebooks/search.opds/"), request);
    co_return parseGutenbergSearchFeed(response.text(), languageFiltered);
}

QCoro::Task<CatalogBookDetails> GutenbergCatalog::details(int id)
{
    const auto fetch = [&] { return fetchDetails(id); };
    QCoro::Task<CatalogBookDetails> answer = m_details.get(QString::number(id), fetch);
    co_return co_await answer;
}

QCoro::Task<CatalogBookDetails> GutenbergCatalog::fetchDetails(int id)
{
    RequestOptions request;
    request.responseType = ResponseType::Plain;
    const HttpResponse response = co_await m_http->get(QStringLiteral("/ebooks/%1.opds").arg(id), request);
    co_return parseGutenbergBookFeed(response.text(), m_origin);
}
