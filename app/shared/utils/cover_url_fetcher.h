#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;

enum class CoverUrlErrorKind { badUrl, notAnImage, tooLarge, unreachable };

QString coverUrlErrorKindName(CoverUrlErrorKind kind); // "badUrl", ...

// The one error of a cover download. `detail` is for logs only; the sheets show one text per kind.
class CoverUrlException : public std::exception
{
public:
    CoverUrlException(CoverUrlErrorKind kind, QString detail);
    CoverUrlErrorKind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    // "CoverUrlException(CoverUrlErrorKind.badUrl)" and, with a detail, ": " and the detail.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    CoverUrlErrorKind m_kind;
    QString m_detail;
    QByteArray m_what;
};

struct CoverUrlResult {
    QByteArray bytes;  // as downloaded
    QString extension; // "jpg", "png", "webp" or "gif"
};

// The extension of downloaded picture bytes: by their opening bytes, else the declared media type (a "text/"
// type means no picture), else the address's own extension; none when nothing names a supported picture.
std::optional<QString> resolveCoverExtension(const QByteArray &bytes, const std::optional<QString> &contentType,
                                             const QUrl &uri);

// Downloads the picture at a web address typed by the user. Holds the body in memory only (never on disk), at
// most maxBytes of it; every failure is a CoverUrlException.
class CoverUrlFetcher
{
public:
    static constexpr qint64 maxBytes = 8 * 1024 * 1024;
    static constexpr int connectTimeoutMs = 10'000;
    static constexpr int receiveTimeoutMs = 20'000;
    static inline const QString productWebsite = QStringLiteral("https://velmora.app");

    CoverUrlFetcher();
    ~CoverUrlFetcher();

    static QByteArray userAgent();

    QCoro::Task<CoverUrlResult> fetch(QString url);

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};
