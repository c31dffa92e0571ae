/*
 * Fetches a webcomic's episode and language lists as JSON, turns them into an index, and downloads
 * one episode as a comic archive. Loading goes through a cache that calls the loader, which
 * requests two files and hands their text to the two parsers. Both parsers drop entries they
 * cannot use and throw when the document has the wrong overall shape. A download builds image
 * addresses from the episode record, saves each image to a temporary folder, then packs them with
 * an XML description. The index, default language and title helpers keep no state; the catalog
 * object holds the origin, the HTTP client and the cached index.
 */
#include "pepper_carrot_catalog.h"

#include "core/network/http_client.h"
#include "core/network/service_endpoints.h"
#include "core/router/app_locale.h"
#include "core/state/app_scope.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <zip.h>

namespace {

// Serves as both the client's base address and the root of image addresses, so the two stay in
// step.
QString sourcesOf(const QString &origin) { return origin + QStringLiteral("/0_sources"); }

// The ampersand must be replaced first: "a<b" becomes "a&lt;b", but with the order reversed the
// new entity's own ampersand would be escaped again, giving "a&amp;lt;b".
QString escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// Keeps the order and silently drops whatever is not a string, so ["en", 3, "fr"] gives "en",
// "fr"; an empty array gives an empty list.
QStringList textItems(const QJsonArray &array)
{
    QStringList items;
    for (const QJsonValue &v : array)
        if (v.isString())
            items << v.toString();
    return items;
}

// Owns an open archive until it is closed. If an exception leaves the writer early, the destructor
// discards the pending changes instead of writing them.
struct ZipHandle {
    zip_t *zip = nullptr;
    ~ZipHandle()
    {
        if (zip)
            zip_discard(zip);
    }
};

}  // namespace

QString PepperCarrotEpisode::pageUrl(const QString &origin, const QString &language) const
{
    return origin + QLatin1Char('/') + language + QStringLiteral("/webcomic/") + name + QStringLiteral(".html");
}

QStringList PepperCarrotEpisode::imageUrls(const QString &origin, const QString &language) const
{
    // The number is padded to at least two digits: episode 7 gives "_E07", episode 100 gives
    // "_E100".
    const QString stem = sourcesOf(origin) + QLatin1Char('/') + name + QStringLiteral("/low-res/") + language
                         + QStringLiteral("_Pepper-and-Carrot_by-") + QString(kPepperCarrotAuthor).replace(QLatin1Char(' '), QLatin1Char('-'))
                         + QStringLiteral("_E") + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    // With totalPages 2 the endings are ".jpg" for the cover, then "P01.jpg" and "P02.jpg", so the
    // list has totalPages + 1 entries. The page number is put into the suffix alone, so a percent
    // sign in the stem is left as it is.
    QStringList urls{stem + QStringLiteral(".jpg")};
    for (int page = 1; page <= totalPages; ++page)
        urls << stem + QStringLiteral("P%1.jpg").arg(page, 2, 10, QLatin1Char('0'));
    return urls;
}

QList<PepperCarrotLanguage> PepperCarrotIndex::offered() const
{
    QHash<QString, int> counts;
    for (const PepperCarrotEpisode &episode : episodes)
        for (const QString &code : episode.languages)
            ++counts[code];
    QList<PepperCarrotLanguage> list;
    // A code that episodes mention but the language list lacks is passed over, since there would
    // be no name to show for it.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const auto language = languages.constFind(it.key()); language != languages.cend())
            list << *language;
    // Hash iteration order is arbitrary, so the comparison must settle every tie. Codes are the
    // hash keys and differ, which makes the last step decisive and the result the same on each
    // run.
    std::sort(list.begin(), list.end(), [&](const PepperCarrotLanguage &a, const PepperCarrotLanguage &b) {
        const int ca = counts.value(a.code), cb = counts.value(b.code);
        if (ca != cb)
            return ca > cb;
        if (a.name != b.name)
            return a.name < b.name;
        return a.code < b.code;
    });
    return list;
}

// Turns "-s" at the end of a word into a possessive before the other hyphens become spaces:
// "The-witch-s-cat" gives "The witch's cat". The lookahead leaves the following hyphen in place to
// become the space, and keeps "-secret" from matching.
QString pepperCarrotTitle(const QString &slug)
{
    static const QRegularExpression kPossessive(QStringLiteral("-s(?=-|$)"));
    return QString(slug).replace(kPossessive, QStringLiteral("'s")).replace(QLatin1Char('-'), QLatin1Char(' ')).trimmed();
}

QList<PepperCarrotEpisode> parsePepperCarrotEpisodes(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        throw CatalogFormatError("not the episode index");
    static const QRegularExpression kName(QStringLiteral("^ep(\\d+)_(.+)$"));
    QList<PepperCarrotEpisode> episodes;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject o = value.toObject();
        const QJsonValue name = o.value(QStringLiteral("name")), pages = o.value(QStringLiteral("total_pages"));
        const QJsonValue languages = o.value(QStringLiteral("translated_languages"));
        // JSON numbers are doubles, so the comparison with the integer form rejects counts such as
        // 5.5. An unusable entry costs only itself, not the whole index.
        if (!value.isObject() || !name.isString() || !pages.isDouble() || pages.toDouble() != double(pages.toInteger())
            || pages.toInteger() < 1 || !languages.isArray())
            continue;
        // An episode with more pages than a comic may have is left out rather than fetched page by page.
        if (pages.toInteger() > kPepperCarrotMaxPages)
            continue;
        const QRegularExpressionMatch m = kName.match(name.toString());
        if (!m.hasMatch())
            continue;
        bool ok = false;
        // A digit run too large for an int clears `ok` and the entry is skipped. Leading zeros
        // vanish here, "ep07_..." giving 7, while the full folder name is kept for addresses.
        const int number = m.captured(1).toInt(&ok);
        if (!ok)
            continue;
        episodes.append({name.toString(), number, pepperCarrotTitle(m.captured(2)), int(pages.toInteger()),
                         textItems(languages.toArray())});
    }
    return episodes;
}

QHash<QString, PepperCarrotLanguage> parsePepperCarrotLanguages(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        throw CatalogFormatError("not the language list");
    QHash<QString, PepperCarrotLanguage> languages;
    const QJsonObject root = doc.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QJsonObject o = it.value().toObject();
        // This test comes before the type checks, so an entry without a string ISO code is skipped
        // even when its optional fields are malformed.
        if (!it.value().isObject() || !o.value(QStringLiteral("iso_code")).isString())
            continue;
        const QJsonValue name = o.value(QStringLiteral("name")), local = o.value(QStringLiteral("local_name"));
        const QJsonValue translators = o.value(QStringLiteral("translators"));
        // A missing key reads as undefined and is accepted; an explicit null is present with the
        // wrong type and fails the list.
        const auto presentButNot = [](const QJsonValue &v, bool wanted) { return !v.isUndefined() && !wanted; };
        if (presentButNot(name, name.isString()) || presentButNot(local, local.isString())
            || presentButNot(translators, translators.isArray()))
            throw CatalogFormatError("a language entry is malformed");
        PepperCarrotLanguage language;
        language.code = it.key();
        language.isoCode = o.value(QStringLiteral("iso_code")).toString();
        // Fallbacks run in a chain: the name falls back to the entry's key, and the local name to
        // whatever name was settled on here.
        language.name = name.isString() ? name.toString() : it.key();
        language.localName = local.isString() ? local.toString() : language.name;
        language.translators = textItems(translators.toArray());
        languages.insert(language.code, language);
    }
    return languages;
}

QString defaultPepperCarrotLanguage(const PepperCarrotIndex &index, const std::optional<QString> &chosenLocale,
                                    const QString &systemLocale)
{
    const QList<PepperCarrotLanguage> offered = index.offered();
    QStringList wanted;
    if (chosenLocale && !chosenLocale->isEmpty())
        wanted << canonicalLanguageCode(*chosenLocale);
    wanted << canonicalLanguageCode(systemLocale);
    // The wanted codes form the outer loop, so a match for the chosen locale beats the system
    // locale even if the latter's language has more episodes. Where several languages share an ISO
    // code, the one offered first wins. What is returned is the site's own code, not the ISO code.
    for (const QString &code : wanted)
        for (const PepperCarrotLanguage &language : offered)
            if (language.isoCode == code)
                return language.code;
    // Returned without a look at the index, so it also answers for an empty one.
    return QStringLiteral("en");
}

QString pepperCarrotComicInfo(const PepperCarrotEpisode &episode, const PepperCarrotLanguage &language, const QString &origin)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ComicInfo>\n");
    // Content is inserted as given, so callers must pass text already fit for XML. Both arguments
    // go in with one call, which keeps a "%1" inside a title from being taken for a placeholder.
    const auto line = [&xml](const char *element, const QString &content) {
        xml += QStringLiteral("  <%1>%2</%1>\n").arg(QLatin1String(element), content);
    };
    const QString number = QString::number(episode.number);
    line("Title", escaped(episode.title));
    line("Series", QStringLiteral("Pepper&amp;Carrot"));
    line("Number", number);
    line("Writer", kPepperCarrotAuthor);
    line("Penciller", kPepperCarrotAuthor);
    // The element is left out altogether when no translator is listed.
    if (const QString translators = language.translators.join(QStringLiteral(", ")); !translators.isEmpty())
        line("Translator", escaped(translators));
    line("LanguageISO", escaped(language.isoCode));
    line("Web", escaped(episode.pageUrl(origin, language.code)));
    line("Summary", QStringLiteral("Pepper&amp;Carrot by ") + kPepperCarrotAuthor + QStringLiteral(", episode ") + number
                        + QStringLiteral(". CC BY 4.0 — https://creativecommons.org/licenses/by/4.0/"));
    line("Manga", QStringLiteral("No"));
    xml += QStringLiteral("</ComicInfo>\n");
    return xml;
}

void writePepperCarrotCbz(const PepperCarrotEpisode &episode, const PepperCarrotLanguage &language,
                          const QStringList &imagePaths, const QString &targetPath, const QString &origin)
{
    const time_t fixedTime = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    int error = 0;
    // Truncation makes an existing file count as an empty archive, so no old entries survive into
    // the new one.
    ZipHandle archive{zip_open(QFile::encodeName(targetPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error)};
    if (!archive.zip)
        throw CatalogFormatError("cannot write the comic archive");
    // Takes over the source: once added it belongs to the archive, but after a failed add it is
    // still the caller's and has to be freed here.
    const auto add = [&](const QString &name, zip_source_t *source) {
        if (!source)
            throw CatalogFormatError("cannot read a comic page");
        const zip_int64_t index = zip_file_add(archive.zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw CatalogFormatError("cannot write the comic archive");
        }
        // JPEG data is already compressed, so deflating it again would cost time for next to no
        // gain.
        zip_set_file_compression(archive.zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        zip_file_set_mtime(archive.zip, zip_uint64_t(index), fixedTime, 0);
    };
    // The position gives the entry name: the cover is "000.jpg" and story page 12 is "012.jpg".
    // File contents are read when the archive is closed, so the page files must exist until then.
    for (int i = 0; i < imagePaths.size(); ++i) {
        zip_error_t zerr;
        zip_error_init(&zerr);
        zip_source_t *source = zip_source_file_create(QFile::encodeName(imagePaths[i]).constData(), 0, -1, &zerr);
        zip_error_fini(&zerr);
        add(QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')), source);
    }
    // The final 0 passed with this buffer tells libzip not to free it; the byte array keeps
    // ownership.
    const QByteArray info = pepperCarrotComicInfo(episode, language, origin).toUtf8();
    // The buffer is read at close, while `info` still lives.
    add(QStringLiteral("ComicInfo.xml"), zip_source_buffer(archive.zip, info.constData(), zip_uint64_t(info.size()), 0));
    // A failed close leaves the handle open, and the guard then discards it while the exception
    // unwinds.
    if (zip_close(archive.zip) != 0)
        throw CatalogFormatError("cannot write the comic archive");
    // A successful close has freed the handle, so it must be cleared or the destructor would
    // discard it a second time.
    archive.zip = nullptr;
}

PepperCarrotCatalog::PepperCarrotCatalog(QString origin, const Clock &clock) : m_origin(std::move(origin)), m_index(clock)
{
    // The address builders add their own slash, so every trailing one is removed first. This has
    // to precede the client's creation, which uses the trimmed origin.
    while (m_origin.endsWith(QLatin1Char('/')))
        m_origin.chop(1);
    m_http = std::make_unique<HttpClient>(catalogClientOptions(sourcesOf(m_origin), QStringLiteral("Velmora (comic reader)"), kMaxIndexBytes));
}

PepperCarrotCatalog::~PepperCarrotCatalog() = default;

PepperCarrotCatalog &PepperCarrotCatalog::instance()
{
    return AppScope::instance().get<PepperCarrotCatalog>();
}

std::unique_ptr<PepperCarrotCatalog> PepperCarrotCatalog::create(AppScope &scope)
{
    return std::make_unique<PepperCarrotCatalog>(ServiceEndpoints::pepperCarrotOrigin(), scope.clock());
}

QCoro::Task<PepperCarrotIndex> PepperCarrotCatalog::index()
{
    // The loader and the pending answer live in this coroutine's frame until the await completes.
    // The loader captures `this`, so the catalog must outlive the load.
    const auto load = [this] { return loadIndex(); };
    QCoro::Task<PepperCarrotIndex> answer = m_index.get(QStringLiteral("index"), load);
    co_return co_await answer;
}

QCoro::Task<PepperCarrotIndex> PepperCarrotCatalog::loadIndex()
{
    RequestOptions request;
    request.responseType = ResponseType::Plain;
    // Both files are asked for at once.
    QCoro::Task<HttpResponse> episodes = m_http->get(QStringLiteral("/episodes.json"), request);
    QCoro::Task<HttpResponse> languages = m_http->get(QStringLiteral("/langs.json"), request);
    // Both requests are already running, so awaiting them in turn does not make the second wait
    // for the first to start. If either request or parser throws, no partial index is returned.
    const HttpResponse episodesAnswer = co_await episodes;
    const HttpResponse languagesAnswer = co_await languages;
    PepperCarrotIndex index;
    index.episodes = parsePepperCarrotEpisodes(episodesAnswer.text());
    index.languages = parsePepperCarrotLanguages(languagesAnswer.text());
    co_return index;
}

// The arguments are taken by value because the coroutine suspends at each fetch, and references to
// a caller's temporaries could dangle by then.
QCoro::Task<> PepperCarrotCatalog::downloadEpisode(PepperCarrotEpisode episode, PepperCarrotLanguage language,
                                                   QString targetPath, std::function<bool()> cancelled,
                                                   std::function<void(double)> onProgress)
{
    // The folder is removed when this object is destroyed, on success and on an exception alike.
    // It outlives the packing call below, which still reads the page files.
    QTemporaryDir pages(targetPath + QStringLiteral(".pages-XXXXXX"));
    if (!pages.isValid())
        throw CatalogFormatError("cannot write the comic pages");
    const QStringList urls = episode.imageUrls(m_origin, language.code);
    QStringList paths;
    for (int i = 0; i < urls.size(); ++i) {
        // An image already being fetched is finished before a cancellation is noticed, and packing
        // is not interrupted once the last image is in.
        if (cancelled && cancelled()) {
            RequestOptions named;
            named.method = QStringLiteral("GET");
            named.path = urls[i];
            throw HttpRequestError(HttpErrorKind::Cancelled, named, std::nullopt, QStringLiteral("cancelled"));
        }
        RequestOptions request;
        request.responseType = ResponseType::Bytes;
        // Image requests carry their own limit, since the client was set up with the smaller one
        // for index files.
        request.maxBodyBytes = kMaxImageBytes;
        const QString path = pages.filePath(QStringLiteral("%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        request.downloadPath = path;
        QCoro::Task<HttpResponse> fetch = m_http->get(urls[i], request);
        co_await fetch;
        // Creating the file keeps the paths aligned with the addresses, so later pages keep their
        // numbers in the archive.
        if (!QFile::exists(path)) {  // a bodiless answer is an empty image
            QFile empty(path);
            if (!empty.open(QIODevice::WriteOnly))
                throw CatalogFormatError("cannot write the comic pages");
        }
        paths << path;
        // The cover counts too: 4 story pages make 5 images, reported as 0.2, 0.4 and so on. The
        // value 1.0 arrives before packing begins.
        if (onProgress)
            onProgress(double(i + 1) / double(urls.size()));
    }
    // Nothing earlier writes to `targetPath` itself, so only a failure in packing needs the target
    // removed before the error is passed on.
    try {
        writePepperCarrotCbz(episode, language, paths, targetPath, m_origin);
    } catch (...) {
        QFile::remove(targetPath);
        throw;
    }
}
