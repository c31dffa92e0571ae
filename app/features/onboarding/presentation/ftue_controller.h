#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AppDatabase;
class AppScope;
class WalletNotifier;
class QQmlEngine;
class QJSEngine;

// First-time use: the record of the one-time hints (coach marks) and of the first-novel reward, both in row 1 of
// onboarding_state. Coach marks are never pending on the desktop, so no screen starts one; the shown set is
// still kept (as a JSON list sorted by code unit, without spaces) and filled when the reward is paid.
// QML: the singleton FtueController (the quest banner reports its impression and tap through it).
class FtueController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static FtueController &instance();
    static std::unique_ptr<FtueController> create(AppScope &);
    // QML gets the application's controller.
    static FtueController *create(QQmlEngine *, QJSEngine *);

    static constexpr int kFirstNovelCoins = 10;
    // Every coach mark the application knows, as the reward marks them shown.
    static const QStringList &knownMarks();

    // The stored text as a set: empty for an empty text, text that is not JSON, or JSON that is not a list.
    static QSet<QString> readShownSet(const QString &stored);
    // The set as stored: ids sorted ascending, a JSON array without spaces.
    static QString writeShownSet(const QSet<QString> &ids);

    // Always false: no coach mark is started on the desktop.
    QCoro::Task<bool> isPending(QString id);
    // Adds the id to the shown set (written only when new) and reports "ftue_coach_mark_shown".
    QCoro::Task<> markShown(QString id, QString screen);
    // Adds every known mark; written only when the set grew.
    QCoro::Task<> markAllShown();
    // Pays the first-novel reward at most once per database: the flag is tested and set (with every coach mark
    // marked shown) in the credit's own transaction, so two quick adds pay once and a crash leaves either both
    // or neither. True only once the credit is stored; false when the reward was already claimed. A failing
    // read or write reaches the caller (nothing is stored then).
    QCoro::Task<bool> maybeAwardFirstNovel(QString novelKey);
    // The same over a given database and wallet.
    static QCoro::Task<bool> awardFirstNovel(AppDatabase &db, WalletNotifier &wallet, QString novelKey);

    // The quest banner: its impression, and its tap, which opens the add-novel sheet with the ways to browse.
    Q_INVOKABLE void bannerShown();
    Q_INVOKABLE void bannerTapped();
    // Opens the add-novel sheet with its browse offers; set by the composition root.
    std::function<void()> openAddNovelSheet;

private:
    // Not constructible from QML: the engine would make a controller of its own instead of asking create().
    FtueController() = default;
};
