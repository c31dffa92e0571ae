#include "features/downloads/data/download_seams.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

DownloadCompletionNotices &DownloadCompletionNotices::instance()
{
    return AppScope::instance().get<DownloadCompletionNotices>();
}

std::unique_ptr<DownloadCompletionNotices> DownloadCompletionNotices::create(AppScope &)
{
    return std::make_unique<DownloadCompletionNotices>();
}

QCoro::Task<> DownloadCompletionNotices::show(int id, QString novelKey, QString, int chapters)
{
    logLine(QStringLiteral("DownloadNotice"),
            QStringLiteral("finished novelKey=%1 chapters=%2 id=%3").arg(novelKey).arg(chapters).arg(id));
    co_return;
}

int stableKeyHash31(const QString &text)
{
    quint32 h = 2166136261u;
    for (const char byte : text.toUtf8()) {
        h ^= quint8(byte);
        h *= 16777619u;
    }
    return int(h & 0x7fffffffu);
}

DownloadCoinWallet &DownloadCoinWallet::instance()
{
    return AppScope::instance().get<DownloadCoinWallet>();
}

std::unique_ptr<DownloadCoinWallet> DownloadCoinWallet::create(AppScope &)
{
    return std::make_unique<DownloadCoinWallet>();
}
