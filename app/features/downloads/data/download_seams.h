#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppScope;

// The operating-system notice of a finished download. The notifications area fills it; until then the notice
// is only logged.
class DownloadCompletionNotices
{
public:
    virtual ~DownloadCompletionNotices() = default;
    static DownloadCompletionNotices &instance();
    static std::unique_ptr<DownloadCompletionNotices> create(AppScope &);
    // `id` replaces an earlier notice of the same novel.
    virtual QCoro::Task<> show(int id, QString novelKey, QString novelTitle, int chapters);
};

// A stable 31-bit hash of a text: the same text gives the same value in every run (FNV-1a over UTF-8).
int stableKeyHash31(const QString &text);
// The id of a novel's download notice.
inline int downloadNoticeId(const QString &novelKey) { return stableKeyHash31(novelKey) ^ 0x10000000; }

// The coin wallet: downloads cost nothing until the wallet area fills it.
class DownloadCoinWallet
{
public:
    virtual ~DownloadCoinWallet() = default;
    static DownloadCoinWallet &instance();
    static std::unique_ptr<DownloadCoinWallet> create(AppScope &);
    virtual bool downloadsCostCoins() const { return false; }
};

// Handing an exported file to the user (a save dialog, a share target) and keeping the machine awake while a
// long export runs. The desktop platform area fills them; until then the file is copied to the documents
// folder under its suggested name and no wake lock is taken.
class ExportPlatform
{
public:
    virtual ~ExportPlatform() = default;
    static ExportPlatform &instance();
    static std::unique_ptr<ExportPlatform> create(AppScope &);
    // True when the file reached the user. The file at `path` stays the caller's.
    virtual QCoro::Task<bool> deliverExportedFile(QString path, QString mimeType, QString suggestedName);
    virtual void acquireWakeLock() {}
    virtual void releaseWakeLock() {}
};
