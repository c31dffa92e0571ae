/*
 * Builds the lists of free-book sites from three fixed tables and turns each row into a source
 * with a subtitle and a place to open. freeSources picks the table for the variant, lets a stored
 * setting replace a row's scheme and host, and joins that with the row's path. The two FreeSource
 * methods then work only from the finished values, so a changed address shows in both the subtitle
 * and the browser location.
 */
#include "features/book_intake/presentation/free_sources.h"

#include "core/config/preference_store.h"
#include "core/network/http_types.h"

#include <QUrl>

namespace {

// One table entry. Every path starts with a slash, because it is appended to an origin whose
// trailing slashes were removed; a null route means the site opens in the in-app browser.
struct Row {
    const char *id;
    const char *name;
    const char *description;
    const char *origin; // default scheme and host
    const char *path;
    const char *route;
    const char *badge;
};

const Row kEbooks[] = {
    {"gutenberg", "Project Gutenberg", "75,000+ free ebooks", "https://www.gutenberg.org", "/ebooks/", "/catalog", "G"},
    {"standard_ebooks", "Standard Ebooks", "Beautifully formatted classics", "https://standardebooks.org", "/ebooks", nullptr, "S"},
    {"internet_archive_texts", "Internet Archive", "Millions of texts", "https://archive.org", "/details/texts", nullptr, "A"},
    {"manybooks", "ManyBooks", "Free & indie titles", "https://manybooks.net", "/", nullptr, "M"},
    {"global_grey", "Global Grey", "Classics in EPUB, no account", "https://www.globalgreyebooks.com", "/", nullptr, "Gg"},
    {"public_domain_library", "Public Domain Library", "EPUB, Kindle & Kobo", "https://www.publicdomainlibrary.org", "/en/", nullptr, "P"},
};
const Row kAudiobooks[] = {
    {"librivox", "LibriVox", "20,000+ public-domain recordings", "https://librivox.org", "/", "/catalog/audiobooks", "L"},
    {"internet_archive_audio", "Internet Archive", "Audiobooks & poetry, many as M4B", "https://archive.org", "/details/audio_bookspoetry", nullptr, "A"},
    {"lit2go", "Lit2Go", "Stories and poems in MP3", "https://etc.usf.edu", "/lit2go/", nullptr, "L2"},
};
const Row kComics[] = {
    {"digital_comic_museum", "Digital Comic Museum", "Golden Age comics, free account", "https://digitalcomicmuseum.com", "/", nullptr, "D"},
    {"comic_book_plus", "Comic Book Plus", "Golden & Silver Age, free account", "https://comicbookplus.com", "/", nullptr, "C+"},
};

} // namespace

QString FreeSource::subtitle() const
{
    // The host comes from the resolved address, so a site moved by its setting shows its new host.
    QString host = QUrl(siteAddress).host();
    if (id == QLatin1String("lit2go"))
        host += QStringLiteral("/lit2go");
    return description + QStringLiteral(" · ") + host;
}

QString FreeSource::location() const
{
    // A route wins over the address: LibriVox opens "/catalog/audiobooks" whatever its setting
    // holds.
    if (route)
        return *route;
    return QStringLiteral("/discover/browser?url=") + QString::fromLatin1(QUrl::toPercentEncoding(siteAddress))
         + QStringLiteral("&epubOnly=true");
}

QList<FreeSource> freeSources(FreeSourceVariant variant, const PreferenceStore *store)
{
    QList<const Row *> rows;
    // Generic because the tables are arrays of different lengths; taking them by reference keeps
    // the length for the loop. The pointers stay valid since the tables are static.
    const auto add = [&rows](const auto &table) {
        for (const Row &row : table)
            rows << &row;
    };
    switch (variant) {
    case FreeSourceVariant::ebooks: add(kEbooks); break;
    case FreeSourceVariant::audiobooks: add(kAudiobooks); break;
    case FreeSourceVariant::comics: add(kComics); break;
    }
    QList<FreeSource> sources;
    for (const Row *row : rows) {
        FreeSource source;
        source.id = QString::fromLatin1(row->id);
        source.name = QString::fromUtf8(row->name);
        source.description = QString::fromUtf8(row->description);
        QString origin = QString::fromLatin1(row->origin);
        if (store) {
            // The id is part of the stored key, so renaming an id loses the address saved under
            // it.
            const std::optional<QString> stored = store->getString(QStringLiteral("free_source_url_") + source.id);
            if (stored && isFullHttpAddress(*stored))
                origin = *stored;
        }
        while (origin.endsWith(u'/'))
            origin.chop(1);
        source.siteAddress = origin + QString::fromLatin1(row->path);
        if (row->route)
            source.route = QString::fromLatin1(row->route);
        source.badge = QString::fromUtf8(row->badge);
        sources << source;
    }
    return sources;
}
