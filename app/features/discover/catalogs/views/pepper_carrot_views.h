#pragma once

#include "features/books/domain/import_download_runs.h"
#include "features/discover/catalogs/pepper_carrot_catalog.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

class AppScope;

// The webcomic's episodes into the library as comics, by the episode's page address in one language (so one
// episode in two languages is two books). The fetch fills 90 % of the progress; the import that follows does
// not move it.
class PepperCarrotDownloads : public ImportDownloadRuns
{
    Q_OBJECT
public:
    explicit PepperCarrotDownloads(LocalImportQueue &queue, QObject *parent = nullptr);
    static PepperCarrotDownloads &instance();
    static std::unique_ptr<PepperCarrotDownloads> create(AppScope &scope);

    QCoro::Task<Result> add(PepperCarrotEpisode episode, PepperCarrotLanguage language);

private:
    QCoro::Task<Result> download(PepperCarrotEpisode episode, PepperCarrotLanguage language, QString pageUrl);
};

// The title an episode's import task shows: "Pepper&Carrot #7: The Cat's Hat".
QString pepperCarrotTaskTitle(const PepperCarrotEpisode &episode);

// The "Free comics" screen's state: the index (loading, failed, ready), the rail's languages (the default first,
// then the others as offered) and the episodes of the chosen language, newest first, each with its page address
// and cover; the add, cancel and open actions.
class PepperCarrotScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "failed", "ready"
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)  // { code, name }
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QVariantList episodes READ episodes NOTIFY changed)  // { number, title, pageUrl, coverUrl }
    Q_PROPERTY(QVariantMap library READ library NOTIFY libraryChanged)
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY progressChanged)
public:
    explicit PepperCarrotScreenModel(QObject *parent = nullptr);
    ~PepperCarrotScreenModel() override;

    QString status() const { return m_status; }
    QVariantList languages() const;
    QString language() const { return m_language; }
    void setLanguage(const QString &code);
    QVariantList episodes() const;
    QVariantMap library() const;
    QVariantMap progress() const;

    Q_INVOKABLE void retry();
    // Opens the episode's book when it is on the shelf, cancels its download while one runs, else adds it.
    Q_INVOKABLE void activate(const QString &pageUrl);

signals:
    void changed();
    void libraryChanged();
    void progressChanged();

private:
    void load();
    std::optional<PepperCarrotEpisode> episodeAt(const QString &pageUrl) const;

    QString m_status = QStringLiteral("loading");
    std::optional<PepperCarrotIndex> m_index;
    QString m_default;
    QString m_language;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
