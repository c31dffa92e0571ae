#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class AppDatabase;
class HtmlFetcher;
class ByoHtmlService;

// The cover addresses the hosted back end keeps for a novel (its `novels` table).
struct HostedCoverRow {
    std::optional<QString> coverUrl;
    std::optional<QString> cdnCoverUrl;
};

// Reads one novel's cover addresses from the hosted back end. Replaceable in tests.
class HostedNovelCovers
{
public:
    virtual ~HostedNovelCovers() = default;
    static HostedNovelCovers &instance();
    static std::unique_ptr<HostedNovelCovers> create(AppScope &);
    // Whether the hosted client was started.
    virtual bool isAvailable() const;
    // The row of the key, none when there is no row; more than one row or a failed request throws.
    virtual QCoro::Task<std::optional<HostedCoverRow>> read(QString novelKey);
};

// What a cover repair ended with; each has one text for the user.
enum class CoverRefreshResult {
    HostedNotConfigured,
    NotFoundOnServer,
    Refreshed,
    NoCdnYet,
    RefreshFailed,
    EmptyImage,
    UploadFailed,
    Uploaded,
};
QString coverRefreshText(CoverRefreshResult result);

// Repairs a novel's missing cover. A novel with a source cover and no CDN copy has its picture fetched through
// the hidden browser (http and https only) and uploaded, the answered CDN address written into its row; any
// other novel has its addresses pulled again from the hosted back end. Only `cover_url` and `cdn_cover_url` of
// the novel's row are ever written, and an empty value never clears a stored one. Never throws.
class CoverRefresh
{
public:
    CoverRefresh(AppDatabase &db, HostedNovelCovers &hosted, HtmlFetcher &fetcher, ByoHtmlService &byo);
    // Over the application's services.
    static CoverRefresh forApp();

    QCoro::Task<CoverRefreshResult> refresh(QString novelKey, QString coverUrl, std::optional<QString> cdnCoverUrl,
                                            QString sourceUrl);

    // The largest picture the upload path sends.
    static constexpr qsizetype kMaxUploadBytes = 8 * 1024 * 1024;

private:
    QCoro::Task<CoverRefreshResult> pull(QString novelKey);
    QCoro::Task<CoverRefreshResult> upload(QString novelKey, QString coverUrl, QString sourceUrl);

    AppDatabase *m_db;
    HostedNovelCovers *m_hosted;
    HtmlFetcher *m_fetcher;
    ByoHtmlService *m_byo;
};
