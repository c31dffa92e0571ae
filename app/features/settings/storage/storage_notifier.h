#pragma once

#include "features/settings/storage/storage_scan.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>

class AppScope;

// What the application keeps on disk that the user may free, measured by one scan on a worker thread, and the
// clear operations. Lives for the process: a second visit to the storage page shows the last list at once.
//
// Clearing brings the database rows in line first, in one transaction, and deletes files afterwards: a crash or
// a failed deletion leaves files that the next scan shows, never rows that claim deleted chapters. Deletions
// stay inside their roots and follow no link.
class StorageNotifier : public QObject
{
    Q_OBJECT
public:
    static StorageNotifier &instance();
    static std::unique_ptr<StorageNotifier> create(AppScope &);
    ~StorageNotifier() override = default;

    enum class Status { idle, loading, refreshing, data, error };
    Status status() const { return m_status; }
    // The last list of a completed scan (kept while a later scan or clear runs and after one fails).
    const QList<StorageItem> &items() const { return m_items; }
    bool hasScanned() const { return m_scanned; }
    QString errorText() const { return m_error; }
    // 0 / false unless the status is data (or a refresh runs).
    qint64 totalBytes() const;
    bool hasLocalBooks() const;

    // The first load when nothing was scanned yet; otherwise nothing.
    void ensureLoaded();
    // A pull-to-refresh scan: the list stays shown while it runs.
    QCoro::Task<> refresh();
    // A scan now, or right after the one (or the clear) that runs; the first load when nothing was scanned.
    void rescan();
    QCoro::Task<> clearItem(StorageItem item);
    QCoro::Task<> clearAll();
    // Deletes one language of a novel's or book's AI translations, then scans again. A failure of the
    // deletion reaches the caller and no scan runs.
    QCoro::Task<> deleteTranslations(StorageItem item, QString language);
    // A restored backup replaced what was measured: the next read scans again.
    void invalidate();

    // The scan's inputs from the database and the platform's directories.
    static QCoro::Task<StorageScanInput> scanInput();
    // The shared image cache's directory.
    static QString imageCacheDir();

signals:
    void changed();

private:
    StorageNotifier() = default;
    QCoro::Task<> scan();
    QCoro::Task<> clearItemFiles(StorageItem item);
    QCoro::Task<> clearAllFiles();
    // Loading while `work` runs; then its failure as the state, or a new scan.
    QCoro::Task<> runClear(std::function<QCoro::Task<>()> work);
    void setStatus(Status status, const QString &error = {});

    Status m_status = Status::idle;
    QList<StorageItem> m_items;
    bool m_scanned = false;
    bool m_rescanAfter = false;
    QString m_error;
};

// The storage page's face of the notifier.
class StorageScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasLocalBooks READ hasLocalBooks NOTIFY changed)
    // The downloaded ambience tracks' size, measured each time the page opens; below 1 while measuring.
    Q_PROPERTY(double ambienceBytes READ ambienceBytes NOTIFY ambienceChanged)
    Q_PROPERTY(bool deviceLanguagesShown READ deviceLanguagesShown CONSTANT)
public:
    explicit StorageScreenModel(QObject *parent = nullptr);

    // "loading", "data" or "error".
    QString status() const;
    QVariantList items() const;
    QVariantMap summary() const;
    QString errorText() const;
    bool hasLocalBooks() const;

    Q_INVOKABLE void refresh();
    // Clears the item at that index of the list shown; reports the freed amount when done.
    Q_INVOKABLE void clearItem(int index);
    Q_INVOKABLE void clearAll();
    // One language of the AI translations of the novel or book with that family key.
    Q_INVOKABLE void deleteTranslations(const QString &family, const QString &language);
    Q_INVOKABLE static QString formatBytes(double bytes);
    double ambienceBytes() const { return double(m_ambienceBytes); }
    // Stops both sound beds, deletes the downloaded tracks and reports what was freed; nothing is reported
    // when the deletion fails.
    Q_INVOKABLE void deleteAmbienceDownloads();
    bool deviceLanguagesShown() const;
    Q_INVOKABLE void showDeviceLanguages();

signals:
    void changed();
    void ambienceChanged();
    // "Cache cleared" or "Freed <size>".
    void freed(const QString &message);
    // A scan asked for by pulling the page has ended, in its data or its error.
    void refreshed();

private:
    QCoro::Task<> runClear(std::optional<StorageItem> item, qint64 amount);
    QCoro::Task<> runDelete(StorageItem item, QString language, qint64 amount);
    QCoro::Task<> measureAmbience();
    QCoro::Task<> runDeleteAmbience(qint64 amount);

    static constexpr std::chrono::milliseconds kRescanDelay{500};
    qint64 m_ambienceBytes = 0;
    QTimer m_rescan;
};

// The freed message: "Cache cleared" below 1 byte, else "Freed <size>".
QString storageFreedMessage(qint64 bytes);
// The amount clear all reports: every item but the local books.
qint64 storageClearAllAmount(const QList<StorageItem> &items);
// One block's share of the breakdown bar: bytes x 1000 / total, clamped to 1..1000 (1 for a total of 0).
int storageSegmentWeight(qint64 bytes, qint64 total);
// The pictures a tile tries for its item, in order, as addresses an image view loads: a novel's CDN cover, then
// its own cover address; a book's covers as the book views find them (its custom cover, a local book's stored
// cover, then its cover address). Empty for the image cache and temporary files, and when there is none.
QStringList storageTileCovers(const StorageItem &item, const QString &dataRoot);
