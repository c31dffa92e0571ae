#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

// The reminder bookkeeping that the optional-update prompts and the desktop update dialog share: a version
// the user skipped and when the user last chose "later". Choosing "later" in one postpones the other, and
// skipping in one forgets the reminder time of both. The entries live in the preference store; the time
// comes from the scope's clock. Failures of the store reach the caller.
class AppUpdateService
{
public:
    static AppUpdateService &instance();

    static QString skippedVersionKey() { return QStringLiteral("app_update_skipped_version"); }
    static QString lastRemindAtKey() { return QStringLiteral("app_update_last_remind_at"); }

    // Whether a prompt for `versionKey` may show now: not when that version was skipped, yes when no reminder
    // was recorded, else once `interval` has passed since the last one.
    QCoro::Task<bool> shouldShowOptional(std::chrono::milliseconds interval, QString versionKey);
    QCoro::Task<> recordRemindLater();
    QCoro::Task<> skipVersion(QString versionKey);
    // The same, done at once (the store is synchronous); these throw what the store throws.
    bool mayShowNow(std::chrono::milliseconds interval, const QString &versionKey) const;
    void remindLaterNow();
    void skipNow(const QString &versionKey);

    // Opens a store or download page in the external browser. Only web addresses (http, https) open; a
    // "macappstore://" address, which nothing here can open, goes to the same address over https. Empty,
    // unparsable or other addresses do nothing. Never throws.
    void openStore(const QString &address);
};
