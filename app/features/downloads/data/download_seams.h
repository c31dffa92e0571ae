#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class AppScope;

// The operating-system notice of a finished download: one of the worded titles and bodies on the downloads
// channel; a tap opens the novel. Tests record the notices instead.
class DownloadCompletionNotices
{
public:
    virtual ~DownloadCompletionNotices() = default;
    static DownloadCompletionNotices &instance();
    static std::unique_ptr<DownloadCompletionNotices> create(AppScope &);
    // `id` replaces an earlier notice of the same novel.
    virtual QCoro::Task<> show(int id, QString novelKey, QString novelTitle, int chapters);
};


// The coin wallet as downloads use it: downloads cost nothing until the wallet area fills it (and then no coin
// text shows anywhere).
class DownloadCoinWallet
{
public:
    virtual ~DownloadCoinWallet() = default;
    static DownloadCoinWallet &instance();
    static std::unique_ptr<DownloadCoinWallet> create(AppScope &);
    virtual bool downloadsCostCoins() const { return false; }
    // Coins one chapter costs, and the coins there are.
    virtual int chapterCost() const { return 0; }
    virtual int balance() const { return 0; }
    // The one-time notice that downloads cost coins: whether it was accepted already, and recording that.
    virtual bool costNoticeSeen() const { return true; }
    virtual void markCostNoticeSeen() {}
    // Where more coins can be earned (the wallet's own sheet).
    virtual void openEarnCoins() {}
    // The wallet's sheet for a download the coins do not cover: what is held, required and missing, and the ways
    // to more coins. Without a wallet of its own, the place to earn them.
    virtual void openCoinsShort(int /*balance*/, int /*price*/) { openEarnCoins(); }
    // The price of one request of `chapters` chapters (the wallet caps it per request).
    virtual int batchPrice(int chapters) const { return chapters > 0 ? chapters * chapterCost() : 0; }
    // Pays for chapters first..last (one-based) of a novel before their download starts: not paid, with nothing
    // spent and the price and the coins there are, when the coins do not cover it. `refund` gives the coins
    // back when the download could not start.
    struct Charge {
        bool paid = true;
        int price = 0;
        int balance = 0;
    };
    virtual QCoro::Task<Charge> pay(QString /*novelKey*/, int /*first*/, int /*last*/) { co_return Charge{}; }
    virtual QCoro::Task<> refund(QString /*novelKey*/, int /*first*/, int /*last*/) { co_return; }
};

// While downloads cost coins one request takes at most this many chapters.
inline constexpr int kCoinDownloadBatchCap = 100;

// What has to happen before one chapter downloads, in this order: a snack bar when there is no network, the
// one-time coin notice, the mobile-data question (only Wi-Fi allowed and not on an unmetered network), the
// short-of-coins sheet, then the download.
enum class ChapterDownloadStep { offline, coinNotice, mobileData, coinsShort, start };
struct ChapterDownloadFacts {
    bool online = true;
    bool costsCoins = false;
    bool noticeSeen = true;
    bool wifiOnly = true;
    bool unmetered = true;
    int cost = 0;
    int balance = 0;
};
ChapterDownloadStep nextChapterDownloadStep(const ChapterDownloadFacts &facts, bool noticeAccepted, bool mobileAccepted);
QString chapterDownloadStepId(ChapterDownloadStep step);

// Handing an exported file to the user (the save dialog) and keeping the screen awake while a long export runs
// (the process-wide screen wake lock, with this platform as its holder).
class ExportPlatform
{
public:
    virtual ~ExportPlatform() = default;
    static ExportPlatform &instance();
    static std::unique_ptr<ExportPlatform> create(AppScope &);
    // The path where the file reached the user through the save dialog; none when the user cancelled. A place
    // that cannot take the file throws `ExportNotSavedError`. The working file at `path` is removed once copied.
    virtual QCoro::Task<std::optional<QString>> deliverExportedFile(QString path, QString mimeType, QString suggestedName);
    virtual void acquireWakeLock();
    virtual void releaseWakeLock();
};
