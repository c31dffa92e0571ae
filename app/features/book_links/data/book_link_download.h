#pragma once

#include "core/network/transfer_limits.h"
#include "features/books/data/local_import_result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <string>
#include <functional>
#include <memory>
#include <optional>

class CancelToken;
class PreferenceStore;
class QNetworkAccessManager;

// The settings of one link download. Each download has a client of its own (not the shared API client).
struct BookLinkDownloadSettings {
    // The largest file a link may deliver, checked against the declared length and while streaming. Large
    // enough for a long audiobook.
    static inline const QString kMaxBytesKey = QStringLiteral("book_link_max_bytes");
    static constexpr qint64 kDefaultMaxBytes = qint64(4) * 1024 * 1024 * 1024;

    qint64 maxBytes = kDefaultMaxBytes;
    std::chrono::milliseconds receiveTimeout{300000};
    std::chrono::milliseconds sendTimeout{60000};
    // The pace floor: a body that arrives slower than 1 KB/s over any minute is given up (a server sending a byte a
    // second would otherwise hold the link for hours, every byte restarting the receive time-out). No deadline: a
    // large file takes as long as its pace allows.
    TransferLimits limits = TransferLimits::download();

    // The byte cap from its preference; a missing or non-positive value keeps the default.
    static BookLinkDownloadSettings fromPreferences(const PreferenceStore &store);
    // From the application's preferences; the defaults when they cannot be read.
    static BookLinkDownloadSettings current();
};

inline const QString kBookDownloadUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15");

// Reasons a link gives no book; the importer's UnsupportedFormatError carries them.
inline const QString kLinkNotABookReason = QStringLiteral("This link didn't return an EPUB file.");
inline const QString kLinkGaveUpReason = QStringLiteral("Gave up following download redirects before reaching an EPUB.");
inline const QString kLinkNotWebReason = QStringLiteral("Only http and https links can be downloaded.");

// Raised when a link leads to no book; the importer reports it as an unsupported format with this reason.
class LinkGivesNoBookError : public BookParseError
{
public:
    explicit LinkGivesNoBookError(const QString &reason)
        : BookParseError(QStringLiteral("LinkGivesNoBookError(") + reason + u')'), reason(reason)
    {
    }
    QString reason;
};

inline constexpr int kMaxInterstitialHops = 3;
inline constexpr qint64 kInterstitialMaxBytes = 262144;
inline constexpr qint64 kHtmlProbeBytes = 4096;

// Downloads `link` into `destPath`, following download pages that only lead to the book (at most three
// downloads). Only http(s) addresses are fetched: the link, every redirect and every page's target.
// `onProgress` gets received / total × 0.1 while the total is known. On any failure `destPath` is deleted;
// a cancelled download raises ImportCancelledError, HTTP failures raise HttpRequestError, a link without a
// book raises LinkGivesNoBookError.
QCoro::Task<void> downloadBookLink(QString link, QString destPath, CancelToken *cancelToken,
                                   std::function<void(double)> onProgress, BookLinkDownloadSettings settings);

// One GET of an http(s) address into `destPath` by the link download's rules (redirects only to http(s), at most
// five; the byte cap against the declared length and while streaming; the time-outs; the user agent), without
// looking at what arrived. `onBytes` gets (received, expected or -1) of a successful answer. Failures as
// downloadBookLink's; `destPath` may hold a partial body after one. Yields the final address and the content type.
struct WebFileDownload
{
    QUrl finalUrl;
    QString contentType;
};
QCoro::Task<WebFileDownload> downloadWebFile(QNetworkAccessManager &network, QString link, QString destPath,
                                             CancelToken *cancelToken, std::function<void(qint64, qint64)> onBytes,
                                             BookLinkDownloadSettings settings);

// Whether a downloaded file is a book: any sniffed book format but plain text; plain text unless its first
// 4,096 bytes look like HTML.
bool isBookDownload(const QString &path);

// The book link a download page points to (meta "book-path" in either attribute order, a meta refresh, an
// ".epub" href), resolved against `finalUrl`; only for files of at most 262,144 bytes of valid UTF-8.
std::optional<QString> extractInterstitialTarget(const QByteArray &page, const QUrl &finalUrl);
std::optional<QString> extractInterstitialTargetFromFile(const QString &path, const QUrl &finalUrl);

// The name a link is queued under: the last non-empty path segment, percent-decoded; "book.epub" without one.
QString epubDisplayNameForUrl(const QString &link);
// The last path segment of the link as it stands (empty when the path ends with "/"); null without a path.
std::optional<QString> lastPathSegmentOfLink(const QString &link);

// True for an absolute http or https address with a host.
bool isWebLink(const QUrl &url);
