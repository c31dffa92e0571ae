/*
 * Connects downloads to notifications, coins, the save dialog and the screen wake lock through
 * objects fetched from AppScope, whose virtual methods a subclass can replace. Apart from them, a
 * plain function picks the one step due before a chapter download. It keeps no state, so what the
 * user has accepted so far must be passed in on each call.
 */
#include "features/downloads/data/download_seams.h"

#include "core/desktop/exported_file_delivery.h"
#include "core/desktop/screen_services.h"

#include "core/logging/log.h"
#include "core/notifications/notification_copy.h"
#include "core/notifications/notification_service.h"
#include "core/state/app_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

DownloadCompletionNotices &DownloadCompletionNotices::instance()
{
    return AppScope::instance().get<DownloadCompletionNotices>();
}

std::unique_ptr<DownloadCompletionNotices> DownloadCompletionNotices::create(AppScope &)
{
    return std::make_unique<DownloadCompletionNotices>();
}

QCoro::Task<> DownloadCompletionNotices::show(int id, QString novelKey, QString novelTitle, int chapters)
{
    logLine(QStringLiteral("DownloadNotice"),
            QStringLiteral("finished novelKey=%1 chapters=%2 id=%3").arg(novelKey, QString::number(chapters), QString::number(id)));
    NotificationService::instance().show(NotificationCopy::downloadCompleteTitle(),
                                         NotificationCopy::downloadCompleteBody(chapters, novelTitle),
                                         NotificationChannel::Downloads, id, NotificationPayload::novel(novelKey));
    // Nothing is awaited here; this statement is what makes the body a coroutine.
    co_return;
}

DownloadCoinWallet &DownloadCoinWallet::instance()
{
    return AppScope::instance().get<DownloadCoinWallet>();
}

std::unique_ptr<DownloadCoinWallet> DownloadCoinWallet::create(AppScope &)
{
    return std::make_unique<DownloadCoinWallet>();
}

ExportPlatform &ExportPlatform::instance()
{
    return AppScope::instance().get<ExportPlatform>();
}

std::unique_ptr<ExportPlatform> ExportPlatform::create(AppScope &)
{
    return std::make_unique<ExportPlatform>();
}

QCoro::Task<std::optional<QString>> ExportPlatform::deliverExportedFile(QString path, QString mimeType, QString suggestedName)
{
    // The one save dialog every export uses: the user picks the place, starting in the download folder.
    auto delivering = ExportedFiles::deliverExportedFile(mimeType, path, suggestedName);
    // The helper takes the MIME type before the path, the reverse of this method's order; both are
    // strings, so a swap would still compile.
    co_return co_await std::move(delivering);
}

void ExportPlatform::acquireWakeLock()
{
    // A platform that cannot keep the screen on leaves the export running all the same.
    ScreenWakeLock::instance().hold(this);
}

void ExportPlatform::releaseWakeLock()
{
    // Has to be the same object that called hold(), since the lock knows its holder by this
    // pointer.
    ScreenWakeLock::instance().letGo(this);
}

// The first unmet condition wins. Online, notice seen, unmetered, cost 5 and balance 3 gives
// coinsShort; with balance 5 it gives start.
ChapterDownloadStep nextChapterDownloadStep(const ChapterDownloadFacts &facts, bool noticeAccepted, bool mobileAccepted)
{
    if (!facts.online)
        return ChapterDownloadStep::offline;
    if (facts.costsCoins && !facts.noticeSeen && !noticeAccepted)
        return ChapterDownloadStep::coinNotice;
    // Accepting mobile data only passes this check; the balance is still compared below.
    if (facts.wifiOnly && !facts.unmetered && !mobileAccepted)
        return ChapterDownloadStep::mobileData;
    if (facts.costsCoins && facts.balance < facts.cost)
        return ChapterDownloadStep::coinsShort;
    return ChapterDownloadStep::start;
}

QString chapterDownloadStepId(ChapterDownloadStep step)
{
    switch (step) {
    case ChapterDownloadStep::offline:
        return QStringLiteral("offline");
    case ChapterDownloadStep::coinNotice:
        return QStringLiteral("coinNotice");
    case ChapterDownloadStep::mobileData:
        return QStringLiteral("mobileData");
    case ChapterDownloadStep::coinsShort:
        return QStringLiteral("coinsShort");
    // Shares the return after the switch, which also gives values outside the enum a result.
    case ChapterDownloadStep::start:
        break;
    }
    return QStringLiteral("start");
}
