/*
 * Serves the public-domain catalogue's QML screens: shared lookups and actions, search pages, one
 * book's details and the opening of its sheet. The hub keeps no data of its own and passes reads
 * and actions on to the library and download singletons, whose change signals it repeats. The
 * search model only turns catalogue pages into maps, while paging and state stay in its base
 * class. The sheet model loads details in a coroutine and uses a shared counter to drop answers
 * that come too late. The wiring function must run before a shared book link can open a sheet.
 */
#include "gutenberg_views.h"

#include "audiobook_catalog_views.h"
#include "catalog_downloads.h"
#include "catalog_library.h"
#include "core/logging/log.h"
#include "core/router/app_locale.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/discover/catalogs/gutenberg_catalog.h"
#include "features/tts/domain/voice_filters.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/catalog.h"
#include "shared/components/app_notices.h"
#include "shared/components/generated_book_cover.h"
#include "shared/components/qml_opener.h"
#include "l10n/localizations.h"

#include <QLocale>
#include <QUrl>

namespace {

// Runs detached: the caller drops the task, so both outcomes have to end here, success in one
// notice and any exception in another. The book is taken by value because the coroutine outlives
// the caller's argument. A result that tests false shows nothing.
QCoro::Task<> addAndTell(CatalogBook book)
{
    try {
        QCoro::Task<ImportDownloadRuns::Result> adding = CatalogDownloads::instance().add(book);
        const ImportDownloadRuns::Result added = co_await adding;
        if (added)
            AppNotices::instance().showText(L10n::booksImportedTitle(book.title));
    } catch (...) {
        AppNotices::instance().showText(catalogDownloadErrorText(std::current_exception()));
    }
}

}  // namespace

const QStringList &gutenbergOfferedLanguages()
{
    static const QStringList offered{"en", "fr", "de", "es", "it", "pt", "nl", "fi", "sv", "zh"};
    return offered;
}

// Tries the chosen locale first, then the system's, both reduced to canonical codes before the
// lookup. If they reduce to "ja" and "de", "ja" is not offered and the answer is "de". The final
// "en" is returned even when a caller's own list lacks it.
QString defaultCatalogLanguage(const std::optional<QString> &chosenLocale, const QString &systemLocale,
                               const QStringList &offered)
{
    QStringList candidates;
    // An empty chosen locale counts as none chosen, so it never becomes a candidate.
    if (chosenLocale && !chosenLocale->isEmpty())
        candidates << canonicalLanguageCode(*chosenLocale);
    candidates << canonicalLanguageCode(systemLocale);
    for (const QString &code : candidates)
        if (offered.contains(code))
            return code;
    return QStringLiteral("en");
}

// The keys are the names QML reads, so a renamed key breaks the views without a compile error. A
// missing author becomes "", which add() later turns back into no author.
QVariantMap catalogBookMap(const CatalogBook &book, const QString &origin)
{
    return {{QStringLiteral("id"), book.id},
            {QStringLiteral("title"), book.title},
            {QStringLiteral("author"), book.author.value_or(QString())},
            {QStringLiteral("pageUrl"), book.pageUrl(origin)},
            {QStringLiteral("thumbnailUrl"), book.thumbnailUrl(origin)},
            {QStringLiteral("coverUrl"), book.coverUrl(origin)}};
}

GutenbergCatalogHub::GutenbergCatalogHub(QObject *parent) : QObject(parent)
{
    // The hub caches nothing: these signals only tell QML to read library and progress again from
    // the singletons.
    connect(&CatalogLibrary::instance(), &SourceAddressLibrary::changed, this, &GutenbergCatalogHub::libraryChanged);
    connect(&CatalogDownloads::instance(), &ImportDownloadRuns::progressChanged, this, &GutenbergCatalogHub::progressChanged);
}

// Each call makes a new hub without a parent, so the receiver must own it. Several hubs would
// still show the same data, since that lives in the singletons.
GutenbergCatalogHub *GutenbergCatalogHub::create(QQmlEngine *, QJSEngine *)
{
    return new GutenbergCatalogHub();
}

QVariantMap GutenbergCatalogHub::library() const
{
    return CatalogLibrary::instance().bySourceMap();
}

QVariantMap GutenbergCatalogHub::progress() const
{
    return CatalogDownloads::instance().progressMap();
}

QString GutenbergCatalogHub::defaultLanguage() const
{
    return defaultCatalogLanguage(AppLocaleNotifier::instance().override(), QLocale::system().name());
}

QString GutenbergCatalogHub::languageName(const QString &code) const
{
    return ttsLanguageDisplayName(code);
}

// Works on a whole grapheme, so a letter with combining marks is not cut apart. Capitals can be
// longer than the original: "ß" becomes "SS".
QString GutenbergCatalogHub::coverInitial(const QString &title) const
{
    return title.isEmpty() ? QString() : firstGrapheme(title).toUpper();
}

// The shelf is searched by page address, so the address is rebuilt from a book that carries just
// the id.
QString GutenbergCatalogHub::bookKeyOf(int id) const
{
    return CatalogLibrary::instance().bookKeyFor(CatalogBook{id, {}, {}}.pageUrl(GutenbergCatalog::instance().origin()));
}

// Downloads are looked up by the id as decimal text, 84 as "84"; cancel() has to use the same form
// to reach the same run.
double GutenbergCatalogHub::progressOf(int id) const
{
    return CatalogDownloads::instance().progressOf(QString::number(id));
}

// Returns without waiting for the download; the outcome comes later as a notice from addAndTell.
void GutenbergCatalogHub::add(int id, const QString &title, const QString &author)
{
    addAndTell(CatalogBook{id, title, author.isEmpty() ? std::nullopt : std::optional<QString>(author)});
}

void GutenbergCatalogHub::cancel(int id)
{
    CatalogDownloads::instance().cancel(QString::number(id));
}

GutenbergSearchModel::GutenbergSearchModel(QObject *parent) : CatalogSearchModel(QStringLiteral("CatalogSearch"), parent) {}

// Language and query are values so that the coroutine frame owns them across the wait. Nothing is
// caught here, so a failed search reaches whoever awaits the page.
QCoro::Task<CatalogSearchPage> GutenbergSearchModel::fetchPage(QString language, QString query, int start)
{
    GutenbergCatalog &catalog = GutenbergCatalog::instance();
    QCoro::Task<CatalogPage> search = catalog.search(language, query, start);
    const CatalogPage page = co_await search;
    CatalogSearchPage out;
    // Items and ids grow together: the id at an index belongs to the item at the same index.
    for (const CatalogBook &book : page.books) {
        out.items << catalogBookMap(book, catalog.origin());
        out.ids << QString::number(book.id);
    }
    // An empty next start marks the last page, which is how hasMore turns false.
    out.next = page.nextStart;
    co_return out;
}

// The meta line is worded on reading, so a language switch needs only this signal for QML to fetch
// it again, with no new request.
CatalogBookSheetModel::CatalogBookSheetModel(QObject *parent) : QObject(parent)
{
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &CatalogBookSheetModel::changed);
}

// Facts that are missing leave no gap or stray separator. A size of 1572864 bytes is divided by
// 1048576 and passed on as "1.5". A download count of 0 still shows, because the test is whether a
// count exists.
QString CatalogBookSheetModel::metaLine() const
{
    QStringList meta;
    for (const QString &code : m_languages)
        meta << ttsLanguageDisplayName(code);
    if (m_downloads)
        meta << L10n::catalogDownloads(*m_downloads);
    if (m_epubBytes)
        meta << L10n::catalogSizeMb(QString::number(double(*m_epubBytes) / 1048576.0, 'f', 1));
    return meta.join(QStringLiteral(" · "));
}

// A load still waiting holds its own share of the counter. Raising it here lets that load see it
// is outdated and stop before it touches the destroyed model.
CatalogBookSheetModel::~CatalogBookSheetModel()
{
    ++*m_generation;
}

QString CatalogBookSheetModel::coverUrl() const
{
    return CatalogBook{m_id, {}, {}}.coverUrl(GutenbergCatalog::instance().origin());
}

QString CatalogBookSheetModel::pageUrl() const
{
    return CatalogBook{m_id, {}, {}}.pageUrl(GutenbergCatalog::instance().origin());
}

// Setting the id already held does nothing, even after a failed load. Any other id clears the old
// details before the signals go out, so QML never sees the new cover beside the old summary.
void CatalogBookSheetModel::setBookId(int id)
{
    if (id == m_id)
        return;
    m_id = id;
    const int generation = ++*m_generation;
    m_status = QStringLiteral("loading");
    m_languages.clear();
    m_downloads.reset();
    m_epubBytes.reset();
    m_summary.clear();
    m_subjects.clear();
    m_hasEpub = true;
    emit bookChanged();
    emit changed();
    // The lambda captures nothing on purpose: captures would die with the temporary closure at the
    // end of this statement, while parameters are copied into the coroutine frame and survive the
    // wait.
    [](CatalogBookSheetModel *self, std::shared_ptr<int> current, int generation, int id) -> QCoro::Task<> {
        try {
            QCoro::Task<CatalogBookDetails> fetch = GutenbergCatalog::instance().details(id);
            const CatalogBookDetails d = co_await fetch;
            // Must come before any use of self. If book 5 starts as generation 1 and book 9 as 2,
            // the answer for 5 finds 2 instead of 1 and is dropped.
            if (*current != generation)
                co_return;
            self->m_languages = d.languages;
            self->m_downloads = d.downloads;
            self->m_epubBytes = d.epubBytes;
            self->m_summary = d.summary.value_or(QString());
            // At most four subjects are shown; a shorter list is joined as it is.
            self->m_subjects = d.subjects.mid(0, 4).join(QStringLiteral(" · "));
            self->m_hasEpub = d.hasEpub;
            self->m_status = QStringLiteral("ready");
        } catch (...) {
            // Late errors need the same test, or the failure of an earlier book would mark the
            // current one as failed.
            if (*current != generation)
                co_return;
            self->m_status = QStringLiteral("failed");
        }
        emit self->changed();
    }(this, m_generation, generation, id);
}

// Only the facts at hand are passed on, with "" for a missing author; no details are fetched here.
void showCatalogBookSheet(const CatalogBook &book)
{
    QVariantMap context{{QStringLiteral("bookId"), book.id}, {QStringLiteral("title"), book.title},
                        {QStringLiteral("author"), book.author.value_or(QString())}};
    callQmlOpener(context, "_catalogBookSheetOpener",
                  "import QtQuick\nimport Velmora.Catalogs\nCatalogBookSheetOpener {}", "open",
                  QStringLiteral("CatalogBookSheet"));
}

// These paths are resolved at run time, so moving or renaming a QML file means changing its entry
// here too.
QList<std::pair<QString, QUrl>> freeCatalogScreens()
{
    return {{QStringLiteral("GutenbergCatalogScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Catalogs/GutenbergCatalogScreen.qml"))},
            {QStringLiteral("AudiobookCatalogScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Catalogs/AudiobookCatalogScreen.qml"))},
            {QStringLiteral("PepperCarrotScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Catalogs/PepperCarrotScreen.qml"))}};
}

// Call this once: the connection is not a unique one, so a second call would open the sheet twice
// for each link.
void wireFreeCatalogs()
{
    wireAudiobookRedownload();
    QObject::connect(&BookIntakeHub::instance(), &BookIntakeHub::catalogBookRequested, &BookIntakeHub::instance(),
                     [](int id, const QString &title, const QString &author) {
                         showCatalogBookSheet(CatalogBook{id, title, author.isEmpty() ? std::nullopt : std::optional<QString>(author)});
                     });
}
