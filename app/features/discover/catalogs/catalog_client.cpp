#include "catalog_client.h"

BaseOptions catalogClientOptions(const QString &origin, const QString &userAgent, qint64 maxBodyBytes)
{
    BaseOptions options;
    options.baseUrl = origin;
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    // Catalogue pages and searches: a minute in all; a file downloaded through the client keeps the floor only.
    options.limits = TransferLimits::smallRequest(std::chrono::seconds(60));
    options.headers.set(QStringLiteral("User-Agent"), userAgent);
    options.maxBodyBytes = maxBodyBytes;
    return options;
}
