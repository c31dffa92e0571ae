#pragma once

#include "features/stats/data/stats_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;

// What the card offers: to combine devices never combined, or to add one that appeared since the last
// confirmation. The count includes this device.
enum class CrossDeviceCardMode { offer, newDevice };
struct CrossDeviceCardState {
    CrossDeviceCardMode mode = CrossDeviceCardMode::offer;
    int count = 0;
    bool operator==(const CrossDeviceCardState &) const = default;
};
std::optional<CrossDeviceCardState> crossDeviceCardState(const StatsDevices &devices, const QString &thisId,
                                                         const QSet<QString> &known);
// The devices the sheet lists: active ones and this one, this one first, then newest push first (none as 2000).
QList<StatsDevice> crossDeviceListed(const StatsDevices &devices, const QString &thisId);
// Hours of reading: whole from 10, one decimal below ("1.0", "13").
QString crossDeviceHours(qint64 seconds);
// The devices left unticked, in listed order, this device never among them.
QStringList crossDeviceExcluded(const QList<StatsDevice> &listed, const QString &thisId, const QSet<QString> &ticked);

// The state a status line reads: the account, the scope and the stored combination.
struct CrossDeviceFooterFacts {
    bool member = false;
    bool thisDeviceOnly = false;
    bool hasStateRow = false;
    std::optional<qint64> combinedThrough;
    QString excludedDevices;
    std::optional<QDateTime> lastSyncedAt;
};
QString crossDeviceStatusText(const CrossDeviceFooterFacts &facts, const std::optional<StatsDevices> &devices,
                              const AppLocalizations &l10n, std::optional<QDateTime> now = std::nullopt);
// "Scholar · Level 3": a standing in the journey wording (the wording the progress page uses until it chooses).
QString crossDeviceStanding(qint64 rank, qint64 level, const AppLocalizations &l10n);

// How the progression words a standing: a rank and level in the reader's progress style, and the reader's own
// standing line (none while their progress is not loaded). The progress views install both at start-up; until
// then a standing reads in the journey wording and the reader's own is none.
struct CrossDeviceStandings {
    std::function<QString(int rank, int level)> standing;
    std::function<std::optional<QString>()> current;
};

// The statistics' view of the account's devices: the card, the status line, the "this device only" scope and
// the sheet in which the reader ticks their devices and combines them.
class CrossDeviceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool member READ member NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool thisDeviceOnly READ thisDeviceOnly WRITE setThisDeviceOnly NOTIFY changed)
    Q_PROPERTY(bool sheetLoading READ sheetLoading NOTIFY sheetChanged)
    Q_PROPERTY(bool sheetFailed READ sheetFailed NOTIFY sheetChanged)
    Q_PROPERTY(bool sheetBusy READ sheetBusy NOTIFY sheetChanged)
    Q_PROPERTY(QVariantList sheetDevices READ sheetDevices NOTIFY sheetChanged)
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY sheetChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY sheetChanged)
public:
    explicit CrossDeviceModel(QObject *parent = nullptr);
    ~CrossDeviceModel() override;

    bool member() const;
    QVariantMap card() const;
    QString statusLine() const;
    bool thisDeviceOnly() const;
    void setThisDeviceOnly(bool value);

    // The sheet: opening loads the devices once; closing drops its state.
    Q_INVOKABLE void openSheet();
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void toggle(const QString &deviceId, bool on);
    Q_INVOKABLE void confirm();
    bool sheetLoading() const { return m_sheet && m_sheet->loading; }
    bool sheetFailed() const { return m_sheet && m_sheet->failed; }
    bool sheetBusy() const { return m_sheet && m_sheet->busy; }
    QVariantList sheetDevices() const;
    QVariantMap preview() const;
    QString confirmLabel() const;

    // Tests: the service, this device's id, the combination and the known devices instead of the account's.
    std::function<QCoro::Task<StatsDevices>(std::optional<QStringList>)> fetchDevices;
    std::function<QCoro::Task<QString>()> thisDeviceId;
    std::function<QCoro::Task<>(bool combine, QStringList excluded)> combine;
    std::function<QSet<QString>()> knownDevices;
    std::function<void(QStringList)> setKnownDevices;
    // Starts loading the card and the status line (the view calls it once it is shown).
    Q_INVOKABLE void refresh();

    static CrossDeviceStandings &standings();

signals:
    void changed();
    void sheetChanged();
    void sheetDone();
    // A transient message for the page under the sheet.
    void message(const QString &text);

private:
    struct Sheet {
        std::optional<StatsDevices> devices;
        std::optional<CombinePreview> preview;
        QString thisId;
        QStringList ticked;
        bool loading = true;
        bool failed = false;
        bool busy = false;
        int previewSerial = 0;
    };
    QCoro::Task<> loadCard(quint64 generation);
    QCoro::Task<> loadSheet(std::shared_ptr<Sheet> sheet);
    QCoro::Task<> refreshPreview(std::shared_ptr<Sheet> sheet);
    QCoro::Task<> runConfirm(std::shared_ptr<Sheet> sheet);
    QCoro::Task<StatsDevices> devicesOf(std::optional<QStringList> ids);
    QCoro::Task<QString> deviceId();

    std::optional<StatsDevices> m_devices;
    QString m_thisId;
    std::optional<CrossDeviceCardState> m_card;
    CrossDeviceFooterFacts m_facts;
    std::shared_ptr<Sheet> m_sheet;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
