#pragma once

#include "shared/components/app_notices.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class LibraryService;

// Removals of novels that can still be undone. Each schedule() is one batch with its own 8-second window; the
// shelf hides the batch's keys at once. A batch is carried out when its window ends or when the application is
// paused or the database closes (the batches wait in the close work); undo() within the window cancels it.
// There is one for the application (`instance()`), living as long as the library service, so a batch outlives
// the screen that scheduled it. A carried-out batch runs as close work, so the database's close waits for it.
class PendingNovelRemovals : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList keys READ keyList NOTIFY stateChanged)
public:
    static constexpr std::chrono::milliseconds kWindow{8000};

    // `accountState` answers whether the account is a guest, or none while it is loading or failed.
    PendingNovelRemovals(LibraryService &service, std::function<std::optional<bool>()> accountIsGuest,
                         QObject *parent = nullptr);
    ~PendingNovelRemovals() override;
    static PendingNovelRemovals &instance();
    static std::unique_ptr<PendingNovelRemovals> create(AppScope &);

    const QSet<QString> &state() const { return m_state; }
    QStringList keyList() const;

    // Repeated keys count once. Returns the batch number.
    Q_INVOKABLE int schedule(const QStringList &keys);
    // True when the batch was still open and is now cancelled.
    Q_INVOKABLE bool undo(int batch);
    // Carries out every open batch, one after the other.
    QCoro::Task<> flush();
    // Carries out one batch; nothing when it was already carried out or undone.
    QCoro::Task<> commit(int batch);
    // What the application's pause does (also called by the lifecycle hook).
    void onPaused();

signals:
    void stateChanged();

private:
    QCoro::Task<> runWindow(int batch);
    void dropKeys(const QStringList &keys);
    // While a batch is open the close work holds a flush of them.
    void joinCloseWork();
    void releaseCloseWork();
    void startTracked(QCoro::Task<> work);

    LibraryService &m_service;
    std::function<std::optional<bool>()> m_accountIsGuest;
    QMap<int, QStringList> m_batches; // by batch number, in scheduling order
    int m_nextBatch = 0;
    QSet<QString> m_state;
    QMetaObject::Connection m_lifecycle;
    int m_closeWork = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Schedules the removal and, when there is a snack-bar host, offers undo for 6 seconds. The message names the
// one novel when exactly one key and a title are given, else counts the keys.
void removeNovelsWithUndo(PendingNovelRemovals &removals, SnackBarHost *host, const QStringList &keys,
                          const std::optional<QString> &title = std::nullopt);
