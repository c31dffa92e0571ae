#pragma once

#include "catalog_search_model.h"
#include "core/network/open_questions.h"
#include "features/books/domain/import_download_runs.h"
#include "features/discover/catalogs/librivox_catalog.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class AppScope;

// A recording without MP3 files.
class AudiobookCatalogNoAudioError : public std::runtime_error
{
public:
    AudiobookCatalogNoAudioError() : std::runtime_error("no MP3") {}
};

// Recorded audiobooks from the archive into the library, by item identifier: streamed at once when every part
// has a length (the parts then download behind), else downloaded whole through the import queue, asked first
// (`confirmWholeDownload`, given the total size) when downloads are limited to Wi-Fi and the network is metered.
class AudiobookCatalogDownloads : public ImportDownloadRuns
{
    Q_OBJECT
public:
    using ConfirmWholeDownload = std::function<QCoro::Task<bool>(std::optional<qint64> bytes)>;
    using ImportDownloadRuns::ImportDownloadRuns;
    static AudiobookCatalogDownloads &instance();
    static std::unique_ptr<AudiobookCatalogDownloads> create(AppScope &scope);

    QCoro::Task<Result> add(AudiobookCatalogItem item, ConfirmWholeDownload confirmWholeDownload = {});
    // Stops the item's add and the background download of its book (the book stays on the shelf).
    void cancelItem(const AudiobookCatalogItem &item);

private:
    QCoro::Task<Result> download(AudiobookCatalogItem item, ConfirmWholeDownload confirmWholeDownload);
};

// The catalogue's texts: a size in MB (whole from 10 MB on, else one decimal); a running time of at least a
// minute as "45m", "3h 12m" or "2h" (empty below a minute); a part's clock ("4:05", "1:02:03"); the archive's
// language as its own name when the language table knows it, else as given.
QString audiobookSizeLabel(qint64 bytes);
QString audiobookRunningTime(std::chrono::milliseconds duration);
QString audiobookPartClock(std::chrono::milliseconds duration);
QString audiobookLanguageLabel(const QString &language);
// The text a failed add shows.
QString audiobookCatalogErrorText(std::exception_ptr error);

// What the audiobook catalogue's views share: languages, the shelf, progress (the add's, else the book's
// background download), and the add, listen and cancel actions with their snack bars and the question before a
// whole download over a metered network.
class AudiobookCatalogHub : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList offeredLanguages READ offeredLanguages CONSTANT)
    Q_PROPERTY(QVariantMap library READ library NOTIFY libraryChanged)
    // Changes whenever an add's or a background download's progress does.
    Q_PROPERTY(int progressRevision READ progressRevision NOTIFY progressChanged)
public:
    ~AudiobookCatalogHub() override;
    static AudiobookCatalogHub &instance();
    static std::unique_ptr<AudiobookCatalogHub> create(AppScope &scope);
    // The application's one hub: the catalogue screen shows the whole-download questions of its adds.
    static AudiobookCatalogHub *create(QQmlEngine *, QJSEngine *);

    // Puts a question (title, text) to the user of the view that started an add: true to go on.
    using Question = std::function<QCoro::Task<bool>(QString title, QString text)>;
    // Adds the item and tells the outcome in a snack bar (with `listening`, opens the player instead); the
    // book's key, or none when it was cancelled, declined or failed. The question before a whole download over
    // a metered network goes to `question` (the player's "Download again" asks in the player), else to the
    // catalogue screen.
    QCoro::Task<std::optional<QString>> addAndTell(AudiobookCatalogItem item, bool listening, Question question = {});

    QStringList offeredLanguages() const;
    QVariantMap library() const;
    int progressRevision() const { return m_revision; }

    Q_INVOKABLE QString defaultLanguage() const;
    Q_INVOKABLE QString bookKeyOf(const QString &pageUrl) const;
    // The add's fraction, else the background download's, else -1.
    Q_INVOKABLE double progressOf(const QString &identifier, const QString &pageUrl) const;
    // True while an add of the item runs.
    Q_INVOKABLE bool adding(const QString &identifier) const;
    // The background download's status line, "" when none runs for the book.
    Q_INVOKABLE QString fetchLabel(const QString &pageUrl) const;
    Q_INVOKABLE QString runningTime(double ms) const;
    // `item`: { identifier, title, author, pageUrl }. With `listen` the player opens once the book is there.
    Q_INVOKABLE void add(const QVariantMap &item, bool listen);
    Q_INVOKABLE void cancel(const QVariantMap &item);
    Q_INVOKABLE void listen(const QString &bookKey);
    // The answer to wholeDownloadQuestion `id`.
    Q_INVOKABLE void answerWholeDownload(int id, bool yes);

signals:
    void libraryChanged();
    void progressChanged();
    // Asks whether to download a whole audiobook over a metered network; answered by answerWholeDownload.
    void wholeDownloadQuestion(int id, const QString &title, const QString &text);
    // An add with listening found its book: the sheet that started it closes before the player opens.
    void listenStarted(const QString &identifier);

private:
    // Not constructible from QML: the engine would make a second hub of its own instead of asking create().
    AudiobookCatalogHub();
    QCoro::Task<bool> ask(std::optional<qint64> bytes, Question question);

    int m_revision = 0;
    // A question nobody can answer any more (the hub goes) is a no, so the add waiting for it ends.
    OpenQuestions m_questions;
};

// The audiobook player's "Download again" for a book that came from this catalogue.
void wireAudiobookRedownload();

// One search of the recorded-audiobook catalogue; its items are maps of identifier, title, author, pageUrl,
// thumbnailUrl and subtitle (author and running time).
class AudiobookSearchModel : public CatalogSearchModel
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AudiobookSearchModel(QObject *parent = nullptr);

protected:
    QCoro::Task<CatalogSearchPage> fetchPage(QString language, QString query, int start) override;
    QVariantMap worded(QVariantMap item) const override;
};

// One audiobook's sheet: its details (meta line, description, sections, whether it has audio).
class AudiobookCatalogSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY itemChanged)
    Q_PROPERTY(double itemDurationMs READ itemDurationMs WRITE setItemDurationMs NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "failed", "ready"
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)  // { number, title, clock }
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
public:
    explicit AudiobookCatalogSheetModel(QObject *parent = nullptr);
    ~AudiobookCatalogSheetModel() override;

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier);
    double itemDurationMs() const { return m_itemDurationMs; }
    void setItemDurationMs(double ms);
    QString status() const { return m_status; }
    QString metaLine() const;
    QString description() const { return m_description; }
    QVariantList sections() const { return m_sections; }
    bool hasAudio() const { return m_hasAudio; }
    QString coverUrl() const { return m_coverUrl; }

signals:
    void itemChanged();
    void changed();

private:
    QString m_identifier;
    double m_itemDurationMs = -1;
    QString m_status = QStringLiteral("loading");
    QString m_language;
    std::optional<std::chrono::milliseconds> m_duration;
    int m_parts = 0;
    std::optional<qint64> m_bytes;
    QString m_description;
    QVariantList m_sections;
    bool m_hasAudio = true;
    QString m_coverUrl;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
