/*
 * Searches an audio archive and reads item records, both as JSON, into result pages, playable
 * parts and plain-text descriptions. Public calls go through an answer cache, which runs the
 * matching fetch function only when nothing is remembered for the key. The fetch functions pass
 * the body to parsers that need no network and throw CatalogFormatError when the outer structure
 * is missing, while a single unusable record or field is skipped or left empty. Durations, titles
 * and track numbers pass through small helpers that accept the several forms a field can take.
 */
#include "librivox_catalog.h"

#include "core/network/http_client.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

const QString kArchiveDetails = QStringLiteral("/details/");

// Encodes a slash as well ("a/b" becomes "a%2Fb"), so a path must be split and encoded segment by
// segment.
QString component(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A JSON value as text: a list stands for its first element; empty or missing is none.
std::optional<QString> textOf(const QJsonValue &value)
{
    QJsonValue v = value;
    if (v.isArray()) {
        const QJsonArray list = v.toArray();
        if (list.isEmpty())
            return std::nullopt;
        v = list.first();
    }
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    // Numbers go through QVariant, so 5 and "5" read the same; an object gives no text and counts
    // as none.
    const QString text = (v.isString() ? v.toString() : v.toVariant().toString()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<int> trackOf(const QJsonObject &file)
{
    bool ok = false;
    // Keeps what stands before the slash: "3/12" gives 3. A missing track becomes an empty string,
    // fails toInt() and gives none.
    const int track = textOf(file.value(QStringLiteral("track"))).value_or(QString()).section(QLatin1Char('/'), 0, 0).toInt(&ok);
    return ok ? std::optional<int>(track) : std::nullopt;
}

// "disc1/chapter_01.mp3" gives "chapter_01". A name whose only dot comes first, such as ".mp3", is
// kept whole, as cutting it would leave nothing.
QString titleFromName(const QString &name)
{
    const QString last = name.section(QLatin1Char('/'), -1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? last.left(dot) : last;
}

}  // namespace

QString AudiobookCatalogItem::pageUrl(const QString &origin) const
{
    return origin + kArchiveDetails + identifier;
}

QString AudiobookCatalogItem::thumbnailUrl(const QString &origin) const
{
    return origin + QStringLiteral("/services/img/") + identifier;
}

// The inverse of pageUrl(): takes the segment after "/details/" and ignores further segments, so
// ".../details/abc/x" gives "abc". An address on another origin fails the prefix test. The running
// time is not in the address and stays empty.
std::optional<AudiobookCatalogItem> AudiobookCatalogItem::fromPageUrl(const std::optional<QString> &url, const QString &origin,
                                                                      const QString &title, const std::optional<QString> &author)
{
    const QString prefix = origin + kArchiveDetails;
    if (!url || !url->startsWith(prefix))
        return std::nullopt;
    const QString identifier = url->mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
    if (identifier.isEmpty())
        return std::nullopt;
    return AudiobookCatalogItem{identifier, title, author, std::nullopt};
}

std::optional<CatalogDuration> AudiobookCatalogDetails::duration() const
{
    if (parts.isEmpty())
        return std::nullopt;
    CatalogDuration total{0};
    for (const AudiobookCatalogPart &part : parts) {
        // One part of unknown length makes the total unknown, rather than a sum that is too small.
        if (!part.duration)
            return std::nullopt;
        total += *part.duration;
    }
    return total;
}

std::optional<qint64> AudiobookCatalogDetails::bytes() const
{
    if (parts.isEmpty())
        return std::nullopt;
    qint64 total = 0;
    for (const AudiobookCatalogPart &part : parts) {
        // As with the duration, a single missing size leaves the whole sum unknown.
        if (!part.size)
            return std::nullopt;
        total += *part.size;
    }
    return total;
}

// Maps a language code to the spellings that are searched for it. librivoxSearchQuery() joins them
// with OR, so an item matches whichever one it carries.
const QList<QPair<QString, QStringList>> &librivoxLanguages()
{
    static const QList<QPair<QString, QStringList>> table{
        {QStringLiteral("en"), {QStringLiteral("eng"), QStringLiteral("English")}},
        {QStringLiteral("de"), {QStringLiteral("deu"), QStringLiteral("ger"), QStringLiteral("German")}},
        {QStringLiteral("es"), {QStringLiteral("spa"), QStringLiteral("Spanish")}},
        {QStringLiteral("fr"), {QStringLiteral("fre"), QStringLiteral("fra"), QStringLiteral("French")}},
        {QStringLiteral("nl"), {QStringLiteral("nld"), QStringLiteral("dut"), QStringLiteral("Dutch")}},
        {QStringLiteral("pt"), {QStringLiteral("por"), QStringLiteral("Portuguese")}},
        {QStringLiteral("it"), {QStringLiteral("ita"), QStringLiteral("Italian")}},
        {QStringLiteral("ru"), {QStringLiteral("rus"), QStringLiteral("Russian")}},
        {QStringLiteral("ja"), {QStringLiteral("jpn"), QStringLiteral("Japanese")}},
        {QStringLiteral("zh"), {QStringLiteral("zho"), QStringLiteral("chi"), QStringLiteral("Chinese")}},
    };
    return table;
}

QString librivoxSearchQuery(const QString &query, const QString &language)
{
    // These characters have a meaning in the query syntax. Each becomes a blank and not nothing,
    // so "rock-n-roll" is searched as three words and not as "rocknroll".
    static const QString kSyntax = QStringLiteral("+-&|!(){}[]^\"~*?:\\/");
    QString cleaned = query;
    for (QChar &c : cleaned)
        if (kSyntax.contains(c))
            c = QLatin1Char(' ');
    const QString words = cleaned.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    QStringList clauses{QStringLiteral("collection:librivoxaudio"), QStringLiteral("mediatype:audio")};
    if (!words.isEmpty())
        clauses << QStringLiteral("(title:(%1) OR creator:(%1))").arg(words);
    // A code that is not in the table adds no clause, so the search then covers every language.
    for (const auto &[code, values] : librivoxLanguages()) {
        if (code != language)
            continue;
        QStringList quoted;
        for (const QString &v : values)
            quoted << (v.contains(QLatin1Char(' ')) ? QLatin1Char('"') + v + QLatin1Char('"') : v);
        clauses << QStringLiteral("language:(%1)").arg(quoted.join(QStringLiteral(" OR ")));
    }
    // "moby dick" with "de" gives: collection:librivoxaudio AND mediatype:audio AND (title:(moby
    // dick) OR creator:(moby dick)) AND language:(deu OR ger OR German).
    return clauses.join(QStringLiteral(" AND "));
}

std::optional<CatalogDuration> parseArchiveDuration(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    bool ok = false;
    const double seconds = t.toDouble(&ok);
    if (ok && std::isfinite(seconds))
        return CatalogDuration(std::llround(seconds * 1000));
    // Reached only when the text is not a plain number, so a dot can serve as a separator here:
    // "1.02.03" reads like "1:02:03".
    const QStringList pieces = QString(t).replace(QLatin1Char('.'), QLatin1Char(':')).split(QLatin1Char(':'));
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    qint64 total = 0;
    for (const QString &piece : pieces) {
        const qint64 n = piece.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Each step moves the sum up one unit of sixty: "1:02:03" goes 1, 62, 3723 seconds, and
        // "2:03" goes 2, 123.
        total = total * 60 + n;
    }
    return CatalogDuration(total * 1000);
}

std::optional<QString> librivoxPlainDescription(const std::optional<QString> &html)
{
    if (!html)
        return std::nullopt;
    static const QRegularExpression kBreak(QStringLiteral("<\\s*(br|/p|/div|/li)\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression kBlanks(QStringLiteral("[ \\t]+"));
    // Anchored to the line start and tested on trimmed lines, so a line opening with "For more
    // information" goes as a whole, while the same words inside a sentence stay.
    static const QRegularExpression kBoilerplate(
        QStringLiteral("^(for more (free audiobooks|information)|download (m4b|mp3|the)|\\(summary (from|by) )"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kManyBreaks(QStringLiteral("\\n{3,}"));
    QString text = *html;
    // Must come before the tags are removed, or the paragraph and line ends would vanish with
    // them.
    text.replace(kBreak, QStringLiteral("\n"));
    text.remove(kTag);
    const std::pair<const char *, const char *> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" ends up as visible
    // text and is not stripped as a tag.
    for (const auto &[entity, plain] : entities)
        text.replace(QLatin1String(entity), QLatin1String(plain));
    QStringList lines;
    // Empty lines are kept, since they separate paragraphs; the replacement after the loop then
    // limits each gap to one blank line.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.replace(kBlanks, QStringLiteral(" ")).trimmed();
        if (!kBoilerplate.match(line).hasMatch())
            lines << line;
    }
    text = lines.join(QLatin1Char('\n')).replace(kManyBreaks, QStringLiteral("\n\n")).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

AudiobookCatalogPage parseLibrivoxSearch(const QString &body, int page)
{
    // Text that is not JSON gives a null document, which the object test below turns into the same
    // error as a wrong top level.
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        throw CatalogFormatError("not a search response");
    const QJsonValue response = doc.object().value(QStringLiteral("response"));
    if (!response.isObject())
        throw CatalogFormatError("no response");
    const QJsonObject r = response.toObject();
    AudiobookCatalogPage result;
    // A missing or mistyped "docs" reads as an empty array, so the page is empty and nothing is
    // thrown.
    for (const QJsonValue &value : r.value(QStringLiteral("docs")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject d = value.toObject();
        const QJsonValue identifier = d.value(QStringLiteral("identifier"));
        const std::optional<QString> title = textOf(d.value(QStringLiteral("title")));
        // Without an identifier no address can be built and without a title there is nothing to
        // show, so the record is dropped; creator and running time may be missing.
        if (!identifier.isString() || !title)
            continue;
        result.items.append({identifier.toString(), *title, textOf(d.value(QStringLiteral("creator"))),
                             parseArchiveDuration(textOf(d.value(QStringLiteral("runtime"))))});
    }
    const qint64 found = qint64(r.value(QStringLiteral("numFound")).toDouble(0));
    // Pages count from one, so page * kRows is the number of results covered so far. With 20 rows,
    // page 2 covers 40: 41 found leads to page 3, 40 does not. An empty page ends paging whatever
    // the reported total.
    if (qint64(page) * LibrivoxCatalog::kRows < found && !result.items.isEmpty())
        result.nextPage = page + 1;
    return result;
}

AudiobookCatalogDetails parseLibrivoxItem(const QString &body, const QString &identifier, const QString &origin)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        throw CatalogFormatError("not an item record");
    const QJsonObject root = doc.object();
    QList<QJsonObject> files;
    for (const QJsonValue &value : root.value(QStringLiteral("files")).toArray())
        if (value.isObject())
            files.append(value.toObject());
    const QJsonValue metadata = root.value(QStringLiteral("metadata"));
    // An answer can be a valid object and still describe no item; the missing metadata object is
    // the sign of that.
    if (!metadata.isObject())
        throw CatalogFormatError("no such item");

    AudiobookCatalogDetails details;
    const QString download = origin + QStringLiteral("/download/") + component(identifier) + QLatin1Char('/');
    const auto formatOf = [](const QJsonObject &f) { return f.value(QStringLiteral("format")).toString(); };
    const auto nameOf = [](const QJsonObject &f) { return f.value(QStringLiteral("name")).toString(); };
    // Formats in order of preference. The first one that has files supplies all the parts and the
    // loop then ends; collecting from several would list the same recording more than once.
    for (const QString format : {QStringLiteral("64Kbps MP3"), QStringLiteral("VBR MP3"), QStringLiteral("128Kbps MP3"),
                                 QStringLiteral("MP3")}) {
        QList<QJsonObject> audio;
        for (const QJsonObject &f : files)
            if (formatOf(f) == format)
                audio.append(f);
        if (audio.isEmpty())
            continue;
        std::stable_sort(audio.begin(), audio.end(), [&](const QJsonObject &a, const QJsonObject &b) {
            const std::optional<int> ta = trackOf(a), tb = trackOf(b);
            if (ta && tb && *ta != *tb)
                return *ta < *tb;
            return nameOf(a) < nameOf(b);
        });
        for (const QJsonObject &f : audio) {
            QStringList segments;
            // Encoded one by one so that the slashes of a nested name stay separators: "disc
            // 1/a.mp3" becomes "disc%201/a.mp3".
            for (const QString &segment : nameOf(f).split(QLatin1Char('/')))
                segments << component(segment);
            bool ok = false;
            // Read through a variant because the size may be a JSON string or a number. If it does
            // not parse, the part's size stays empty, and with it the total of bytes().
            const qint64 size = f.value(QStringLiteral("size")).toVariant().toString().toLongLong(&ok);
            details.parts.append({download + segments.join(QLatin1Char('/')),
                                  textOf(f.value(QStringLiteral("title"))).value_or(titleFromName(nameOf(f))),
                                  parseArchiveDuration(textOf(f.value(QStringLiteral("length")))),
                                  ok ? std::optional<qint64>(size) : std::nullopt});
        }
        break;
    }
    // The first JPEG in the record's order that is no thumbnail becomes the cover; without one the
    // cover address stays unset.
    for (const QJsonObject &f : files)
        if (formatOf(f) == QLatin1String("JPEG") && !nameOf(f).contains(QLatin1String("_thumb"))) {
            details.coverUrl = download + component(nameOf(f));
            break;
        }
    const QJsonObject meta = metadata.toObject();
    details.description = librivoxPlainDescription(textOf(meta.value(QStringLiteral("description"))));
    details.language = textOf(meta.value(QStringLiteral("language")));
    return details;
}

LibrivoxCatalog::LibrivoxCatalog(QString origin, const Clock &clock)
    : m_origin(std::move(origin)), m_searches(clock), m_details(clock)
{
    // fromPageUrl() compares against origin + "/details/", so a trailing slash left here would
    // keep it from recognising addresses.
    while (m_origin.endsWith(QLatin1Char('/')))
        m_origin.chop(1);
    m_http = std::make_unique<HttpClient>(catalogClientOptions(m_origin, QStringLiteral("Velmora (audiobook catalogue)"), kMaxAnswerBytes));
}

LibrivoxCatalog::~LibrivoxCatalog() = default;

LibrivoxCatalog &LibrivoxCatalog::instance()
{
    return AppScope::instance().get<LibrivoxCatalog>();
}

std::unique_ptr<LibrivoxCatalog> LibrivoxCatalog::create(AppScope &scope)
{
    return std::make_unique<LibrivoxCatalog>(ServiceEndpoints::archiveOrigin(), scope.clock());
}

QCoro::Task<AudiobookCatalogPage> LibrivoxCatalog::search(QString language, QString query, int page)
{
    const QString expression = librivoxSearchQuery(query, language);
    // The references stay valid because get() calls this before it first suspends; fetchSearch()
    // then holds its own copy of the expression.
    const auto fetch = [&] { return fetchSearch(expression, page); };
    // Keyed by the built expression, so queries that differ only in removed punctuation or spacing
    // share one answer per page.
    QCoro::Task<AudiobookCatalogPage> answer = m_searches.get(expression + QLatin1Char('\n') + QString::number(page), fetch);
    co_return co_await answer;
}

QCoro::Task<AudiobookCatalogPage> LibrivoxCatalog::fetchSearch(QString expression, int page)
{
    RequestOptions request;
    request.responseType = ResponseType::Plain;
    // "fl[]" lists the fields that parseLibrivoxSearch() reads, so a new field must be added in
    // both places. "rows" has to be the same kRows the parser uses to work out the next page.
    request.query = {{QStringLiteral("q"), expression},
                     {QStringLiteral("fl[]"), QStringList{QStringLiteral("identifier"), QStringLiteral("title"),
                                                          QStringLiteral("creator"), QStringLiteral("runtime")}},
                     {QStringLiteral("sort[]"), QStringLiteral("downloads desc")},
                     {QStringLiteral("rows"), kRows},
                     {QStringLiteral("page"), page},
                     {QStringLiteral("output"), QStringLiteral("json")}};
    const HttpResponse response = co_await m_http->get(QStringLiteral("/advancedsearch.php"), request);
    co_return parseLibrivoxSearch(response.text(), page);
}

QCoro::Task<AudiobookCatalogDetails> LibrivoxCatalog::details(QString identifier)
{
    const auto fetch = [&] { return fetchDetails(identifier); };
    QCoro::Task<AudiobookCatalogDetails> answer = m_details.get(identifier, fetch);
    co_return co_await answer;
}

QCoro::Task<AudiobookCatalogDetails> LibrivoxCatalog::fetchDetails(QString identifier)
{
    RequestOptions request;
    request.responseType = ResponseType::Plain;
    const HttpResponse response = co_await m_http->get(QStringLiteral("/metadata/") + component(identifier), request);
    // The identifier and origin are passed along because the parser builds the download addresses
    // from them and not from the record.
    co_return parseLibrivoxItem(response.text(), identifier, m_origin);
}
