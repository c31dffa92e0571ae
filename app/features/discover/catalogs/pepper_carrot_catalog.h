#pragma once

#include "catalog_answers.h"
#include "catalog_client.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;

struct PepperCarrotEpisode {
    QString name;  // the episode's folder on the site, "ep" + digits + "_" + slug
    int number = 0;
    QString title;
    int totalPages = 1;  // story pages, the cover not counted
    QStringList languages;

    // The episode's reading page for a language (`origin` without a trailing slash).
    QString pageUrl(const QString &origin, const QString &language) const;
    // The cover, then pages 1 to totalPages.
    QStringList imageUrls(const QString &origin, const QString &language) const;
};

struct PepperCarrotLanguage {
    QString code;
    QString isoCode;
    QString name;
    QString localName;
    QStringList translators;
};

struct PepperCarrotIndex {
    QList<PepperCarrotEpisode> episodes;
    QHash<QString, PepperCarrotLanguage> languages;

    // The languages worth offering: those of at least one episode, most episodes first, ties by name.
    QList<PepperCarrotLanguage> offered() const;
};

// The comic's author, as the site writes it in image names (words joined by "-") and as the archive credits it.
inline const QString kPepperCarrotAuthor = QStringLiteral("David Revoy");
// More pages than a comic may have: such an episode is left out, so a bad index cannot start endless requests.
constexpr int kPepperCarrotMaxPages = 2000;

// Throws CatalogFormatError("not the episode index") / ("not the language list"); a language whose optional
// fields have the wrong type fails the whole list with CatalogFormatError("a language entry is malformed").
QList<PepperCarrotEpisode> parsePepperCarrotEpisodes(const QString &text);
QHash<QString, PepperCarrotLanguage> parsePepperCarrotLanguages(const QString &text);
QString pepperCarrotTitle(const QString &slug);
// The first offered language whose ISO code is the chosen locale's language, else the system locale's; else "en".
QString defaultPepperCarrotLanguage(const PepperCarrotIndex &index, const std::optional<QString> &chosenLocale,
                                    const QString &systemLocale);
// The archive's description of the episode in one language.
QString pepperCarrotComicInfo(const PepperCarrotEpisode &episode, const PepperCarrotLanguage &language, const QString &origin);
// Packs the cover and pages (files, in order) with the description into a comic archive at `targetPath`: every
// entry stored, dated 1 January 2026 UTC. Throws CatalogFormatError when the archive cannot be written.
void writePepperCarrotCbz(const PepperCarrotEpisode &episode, const PepperCarrotLanguage &language,
                          const QStringList &imagePaths, const QString &targetPath, const QString &origin);

// The webcomic's episode and language index and its episode downloads, through the site's own HTTP client.
class PepperCarrotCatalog
{
public:
    static constexpr qint64 kMaxIndexBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

    PepperCarrotCatalog(QString origin, const Clock &clock);
    ~PepperCarrotCatalog();

    static PepperCarrotCatalog &instance();
    static std::unique_ptr<PepperCarrotCatalog> create(AppScope &scope);

    const QString &origin() const { return m_origin; }

    // Remembered ten minutes; a failed load is forgotten at once.
    QCoro::Task<PepperCarrotIndex> index();
    // Fetches the images one after another into a folder beside `targetPath` (so they are never all held in
    // memory), then packs them there. `cancelled` is asked before each image (the request-cancelled error,
    // reason "cancelled"); `onProgress` gets the fraction of images done. On failure nothing is left behind.
    QCoro::Task<> downloadEpisode(PepperCarrotEpisode episode, PepperCarrotLanguage language, QString targetPath,
                                  std::function<bool()> cancelled, std::function<void(double)> onProgress);

private:
    QCoro::Task<PepperCarrotIndex> loadIndex();

    QString m_origin;
    std::unique_ptr<HttpClient> m_http;
    CatalogAnswers<PepperCarrotIndex> m_index;
};
