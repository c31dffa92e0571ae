/*
 * Backs the card, the footer line and the sheet through which a member combines reading statistics
 * from several devices. The free functions at the top make the decisions from plain values; the
 * model's coroutines fetch the data, store it and emit a signal, and the getters build their texts
 * anew on each read. Since the model can be destroyed, reloaded or given another sheet while a
 * coroutine waits, each one checks that it is still wanted before it touches members. Card loads
 * are told apart by a generation number, sheets by pointer identity and previews by a serial.
 * Confirming a sheet records the known devices and then reloads the card.
 */
#include "features/stats/presentation/cross_device_model.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "features/auth/data/sync_wire.h"
#include "features/auth/domain/account_state.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/domain/stats_history.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/cross.h"
#include "l10n/gen/keys/progress.h"
#include "l10n/localizations.h"
#include "shared/utils/text_utils.h"

#include <algorithm>

namespace {
const QString kTag = QStringLiteral("CrossDevice");

// In rank order: crossDeviceStanding indexes this with rank - 1.
std::array<L10nKey<>, 9> journeyRanks()
{
    return {L10n::progressRankJourney1, L10n::progressRankJourney2, L10n::progressRankJourney3,
            L10n::progressRankJourney4, L10n::progressRankJourney5, L10n::progressRankJourney6,
            L10n::progressRankJourney7, L10n::progressRankJourney8, L10n::progressRankJourney9};
}
} // namespace

// Gives no card when there is no other active device that is not excluded, or when the devices are
// combined and all the others are known. Before the first combination it is an offer; afterwards
// one unknown device is enough for newDevice.
std::optional<CrossDeviceCardState> crossDeviceCardState(const StatsDevices &devices, const QString &thisId,
                                                         const QSet<QString> &known)
{
    QStringList others;
    for (const StatsDevice &d : devices.devices) {
        if (d.active() && d.deviceId != thisId && !devices.excludedDevices.contains(d.deviceId))
            others << d.deviceId;
    }
    if (others.isEmpty())
        return std::nullopt;
    // The + 1 is this device, so two others make 3.
    const int count = int(others.size()) + 1;
    if (!devices.combinedThrough)
        return CrossDeviceCardState{CrossDeviceCardMode::offer, count};
    for (const QString &id : others) {
        if (!known.contains(id))
            return CrossDeviceCardState{CrossDeviceCardMode::newDevice, count};
    }
    return std::nullopt;
}

QList<StatsDevice> crossDeviceListed(const StatsDevices &devices, const QString &thisId)
{
    QList<StatsDevice> listed;
    // This device is listed even when it is not active, so that the sheet can show it.
    for (const StatsDevice &d : devices.devices) {
        if (d.active() || d.deviceId == thisId)
            listed.append(d);
    }
    // Stands in for a missing push time, which sorts devices that never pushed to the end.
    static const QDateTime kNever(QDate(2000, 1, 1), QTime(0, 0));
    std::stable_sort(listed.begin(), listed.end(), [&thisId](const StatsDevice &a, const StatsDevice &b) {
        if ((a.deviceId == thisId) != (b.deviceId == thisId))
            return a.deviceId == thisId;
        return a.lastPushAt.value_or(kNever) > b.lastPushAt.value_or(kNever);
    });
    return listed;
}

QString crossDeviceHours(qint64 seconds)
{
    // From ten hours on the figure is rounded to whole hours, below that it keeps one decimal:
    // 5,400 seconds give "1.5" and 45,000 give "13".
    const double hours = double(seconds) / 3600.0;
    return hours >= 10 ? QString::number(qint64(std::llround(hours))) : QString::number(hours, 'f', 1);
}

// Turns the sheet's ticks into the list of devices to leave out. This device is never in it,
// ticked or not.
QStringList crossDeviceExcluded(const QList<StatsDevice> &listed, const QString &thisId, const QSet<QString> &ticked)
{
    QStringList out;
    for (const StatsDevice &d : listed) {
        if (d.deviceId != thisId && !ticked.contains(d.deviceId))
            out << d.deviceId;
    }
    return out;
}

QString crossDeviceStatusText(const CrossDeviceFooterFacts &facts, const std::optional<StatsDevices> &devices,
                              const AppLocalizations &l10n, std::optional<QDateTime> now)
{
    // The order of the tests matters: a guest is asked to sign in whatever the other facts say,
    // and a member reads as local until a combination is on record and the this-device-only switch
    // is off.
    if (!facts.member)
        return l10n.text(L10n::crossDeviceFooterSignIn);
    if (facts.thisDeviceOnly || !facts.hasStateRow || !facts.combinedThrough)
        return l10n.text(L10n::crossDeviceFooterLocal);
    // The exclusions come from the local state row and the devices from the service, so the device
    // list may be absent while the row is there. The count then stays 0 and is raised to 1 below,
    // standing for this device.
    const QSet<QString> excluded = parseExcludedDevices(facts.excludedDevices);
    qint64 count = 0;
    if (devices) {
        for (const StatsDevice &d : devices->devices) {
            if (d.active() && !excluded.contains(d.deviceId))
                ++count;
        }
    }
    const QString age = facts.lastSyncedAt ? formatRelativeTime(*facts.lastSyncedAt, RelativeTimeTexts{}, now)
                                           : QStringLiteral("\u2014");
    return l10n.text(L10n::crossDeviceFooterSynced, std::max<qint64>(count, 1), age);
}

QString crossDeviceStanding(qint64 rank, qint64 level, const AppLocalizations &l10n)
{
    const auto ranks = journeyRanks();
    // Ranks outside 1 to 9 take the nearest name, 0 the first and 12 the ninth. Without the clamp
    // they would index past the array.
    const L10nKey<> name = ranks[size_t(std::clamp<qint64>(rank, 1, 9) - 1)];
    return l10n.text(L10n::progressStandingJourney, l10n.text(name), level);
}

// One set of hooks shared by the whole process. An unset hook is allowed: preview() falls back to
// crossDeviceStanding and runConfirm to an empty standing.
CrossDeviceStandings &CrossDeviceModel::standings()
{
    static CrossDeviceStandings installed;
    return installed;
}

// Account and sync changes need a new load, while the switch and the language only need the
// getters to be read again. Nothing is loaded here, so the card stays empty until refresh() first
// runs.
CrossDeviceModel::CrossDeviceModel(QObject *parent) : QObject(parent)
{
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &CrossDeviceModel::refresh);
    connect(&StatsHistorySource::instance(), &StatsHistorySource::thisDeviceOnlyChanged, this, &CrossDeviceModel::changed);
    // The footer and card are made when read; a language chosen meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &CrossDeviceModel::changed);
    // Connected only if the sync object is already in the scope when the model is made.
    if (CrossDeviceSync *sync = AppScope::instance().find<CrossDeviceSync>())
        connect(sync, &CrossDeviceSync::revisionChanged, this, &CrossDeviceModel::refresh);
}

// Waiting coroutines hold a weak pointer to m_alive and test expired(), which becomes true once
// the member goes with the object.
CrossDeviceModel::~CrossDeviceModel()
{
    *m_alive = false;
}

// An account state that is still loading counts as not signed in.
bool CrossDeviceModel::member() const
{
    const AppAuthState state = AccountStateSource::instance().current();
    return state.loaded && !state.isGuest;
}

QVariantMap CrossDeviceModel::card() const
{
    // Membership is checked again on reading, so a card loaded earlier disappears at sign-out
    // without waiting for the reload.
    if (!m_card || !member())
        return {};
    const AppLocalizations &t = AppLocalizations::of();
    return {{"mode", m_card->mode == CrossDeviceCardMode::offer ? QStringLiteral("offer") : QStringLiteral("newDevice")},
            {"count", m_card->count},
            {"title", m_card->mode == CrossDeviceCardMode::offer ? t.text(L10n::crossDeviceCardTitle, m_card->count)
                                                                 : t.text(L10n::crossDeviceCardNewTitle)}};
}

QString CrossDeviceModel::statusLine() const
{
    // The stored facts cover only the database row. The other two are filled in on a copy, so they
    // are current at each read.
    CrossDeviceFooterFacts facts = m_facts;
    facts.member = member();
    facts.thisDeviceOnly = thisDeviceOnly();
    return crossDeviceStatusText(facts, m_devices, AppLocalizations::of());
}

bool CrossDeviceModel::thisDeviceOnly() const
{
    return StatsHistorySource::instance().thisDeviceOnly();
}

void CrossDeviceModel::setThisDeviceOnly(bool value)
{
    // No signal is emitted here; the source's thisDeviceOnlyChanged is what leads to changed().
    StatsHistorySource::instance().setThisDeviceOnly(value);
}

// Without ids this serves for the plain listing; refreshPreview passes ids and uses the preview in
// the answer. A set `fetchDevices` replaces the service entirely.
QCoro::Task<StatsDevices> CrossDeviceModel::devicesOf(std::optional<QStringList> ids)
{
    if (fetchDevices)
        co_return co_await fetchDevices(std::move(ids));
    // The repository lives in this coroutine's frame, so the request has to be awaited here.
    // Handing its task to the caller would destroy the repository while the request is running.
    StatsRepository repository([]() -> HttpClient & { return DioClient::instance().dio(); });
    auto asking = repository.devices(std::move(ids));
    co_return co_await std::move(asking);
}

QCoro::Task<QString> CrossDeviceModel::deviceId()
{
    if (thisDeviceId)
        co_return co_await thisDeviceId();
    auto reading = CrossDeviceId::get();
    co_return co_await std::move(reading);
}

void CrossDeviceModel::refresh()
{
    // Raising the generation makes loads still under way give up. QCoro starts a coroutine at once
    // and lets it finish after its task object is dropped, so the unused handle cancels nothing.
    auto loading = loadCard(++m_generation);
    Q_UNUSED(loading);
}

// Loads in two steps, first the local state row and then, for members, the device list. changed()
// comes once at the end; a load overtaken by a newer one leaves that signal to its successor.
QCoro::Task<> CrossDeviceModel::loadCard(quint64 generation)
{
    std::weak_ptr<bool> alive = m_alive;
    CrossDeviceFooterFacts facts;
    try {
        auto reading = DatabaseService::instance().db().select(
            QStringLiteral("SELECT combined_through, excluded_devices, last_synced_at FROM cultivation_state WHERE id = 1"));
        const QList<SqlRow> rows = co_await std::move(reading);
        if (!rows.isEmpty()) {
            const SqlRow &row = rows.first();
            facts.hasStateRow = true;
            facts.combinedThrough = SyncWire::intColumn(row.value(u"combined_through"));
            facts.excludedDevices = SyncWire::textColumn(row.value(u"excluded_devices"));
            if (const std::optional<qint64> synced = SyncWire::intColumn(row.value(u"last_synced_at")))
                facts.lastSyncedAt = QDateTime::fromSecsSinceEpoch(*synced);
        }
    } catch (...) {
        // Without the row the line reads as this device only.
    }
    // `alive` has to be tested first, as m_generation may no longer exist.
    if (alive.expired() || generation != m_generation)
        co_return;
    m_facts = facts;
    std::optional<StatsDevices> devices;
    QString thisId;
    if (member()) {
        try {
            auto identifying = deviceId();
            thisId = co_await std::move(identifying);
            // devicesOf uses members, so the object must still be there. An outdated generation is
            // caught further down, before anything is stored.
            if (alive.expired())
                co_return;
            auto listing = devicesOf(std::nullopt);
            devices = co_await std::move(listing);
        } catch (...) {
            logLine(kTag, QStringLiteral("devices failed: ") + describeException(std::current_exception()));
        }
    }
    // A failed request gets here too, with `devices` empty: the card is removed and the footer
    // counts just one device.
    if (alive.expired() || generation != m_generation)
        co_return;
    m_devices = devices;
    m_thisId = thisId;
    m_card.reset();
    if (devices && !thisId.isEmpty()) {
        // With neither the hook nor the sync object the set is empty, so after a combination any
        // other active device that is not excluded counts as new.
        const QSet<QString> known = knownDevices ? knownDevices()
                                    : AppScope::instance().find<CrossDeviceSync>() ? CrossDeviceSync::instance().knownDevices()
                                                                                    : QSet<QString>();
        m_card = crossDeviceCardState(*devices, thisId, known);
    }
    emit changed();
}

void CrossDeviceModel::openSheet()
{
    // A new object for each opening. Coroutines of an earlier sheet compare their pointer with
    // m_sheet, find it different and drop their answers.
    m_sheet = std::make_shared<Sheet>();
    emit sheetChanged();
    auto loading = loadSheet(m_sheet);
    Q_UNUSED(loading);
}

void CrossDeviceModel::closeSheet()
{
    m_sheet.reset();
    emit sheetChanged();
}

// Holds its own reference to the sheet, which keeps it valid when closeSheet() resets m_sheet
// during a wait.
QCoro::Task<> CrossDeviceModel::loadSheet(std::shared_ptr<Sheet> sheet)
{
    std::weak_ptr<bool> alive = m_alive;
    try {
        auto identifying = deviceId();
        const QString id = co_await std::move(identifying);
        if (alive.expired() || m_sheet != sheet)
            co_return;
        auto listing = devicesOf(std::nullopt);
        StatsDevices devices = co_await std::move(listing);
        if (alive.expired() || m_sheet != sheet)
            co_return;
        sheet->thisId = id;
        // The ticks start as the listed devices that are not excluded, so confirming without a
        // change sends the same choice for them.
        for (const StatsDevice &d : crossDeviceListed(devices, id)) {
            if (!devices.excludedDevices.contains(d.deviceId))
                sheet->ticked << d.deviceId;
        }
        sheet->devices = std::move(devices);
        sheet->loading = false;
        // Emitted before the preview is requested, so the list appears without waiting for it.
        // refreshPreview catches its own errors, and a failed preview does not mark the sheet as
        // failed.
        emit sheetChanged();
        auto previewing = refreshPreview(sheet);
        co_await std::move(previewing);
    } catch (...) {
        logLine(kTag, QStringLiteral("sheet load failed: ") + describeException(std::current_exception()));
        if (!alive.expired() && m_sheet == sheet) {
            sheet->loading = false;
            sheet->failed = true;
            emit sheetChanged();
        }
    }
}

void CrossDeviceModel::toggle(const QString &deviceId, bool on)
{
    // This device cannot be unticked, which matches the "locked" entry in sheetDevices().
    if (!m_sheet || !m_sheet->devices || deviceId == m_sheet->thisId)
        return;
    if (on && !m_sheet->ticked.contains(deviceId))
        m_sheet->ticked << deviceId;
    else if (!on)
        m_sheet->ticked.removeAll(deviceId);
    emit sheetChanged();
    auto previewing = refreshPreview(m_sheet);
    Q_UNUSED(previewing);
}

// Asks what the current ticks would add up to. If the request fails, the preview from the last
// answer stays in place.
QCoro::Task<> CrossDeviceModel::refreshPreview(std::shared_ptr<Sheet> sheet)
{
    std::weak_ptr<bool> alive = m_alive;
    // Three quick toggles take three serials; once the last is handed out, the answers to the
    // first two no longer match and are dropped.
    const int serial = ++sheet->previewSerial;
    QStringList ids = sheet->ticked;
    // The preview must include this device even when the service lists it as excluded and it
    // therefore has no tick.
    if (!sheet->thisId.isEmpty() && !ids.contains(sheet->thisId))
        ids << sheet->thisId;
    try {
        auto asking = devicesOf(ids);
        const StatsDevices answer = co_await std::move(asking);
        // Only the latest request's answer counts, whatever order they come back in.
        if (alive.expired() || m_sheet != sheet || serial != sheet->previewSerial)
            co_return;
        sheet->preview = answer.preview;
        emit sheetChanged();
    } catch (...) {
        logLine(kTag, QStringLiteral("preview failed: ") + describeException(std::current_exception()));
    }
}

QVariantList CrossDeviceModel::sheetDevices() const
{
    QVariantList out;
    if (!m_sheet || !m_sheet->devices)
        return out;
    const AppLocalizations &t = AppLocalizations::of();
    for (const StatsDevice &d : crossDeviceListed(*m_sheet->devices, m_sheet->thisId)) {
        // Our own row is always ticked and locked, and says that it is this device where the
        // others show when they last pushed.
        const bool mine = d.deviceId == m_sheet->thisId;
        QStringList subtitle{t.text(L10n::crossDeviceDeviceStats, d.chapters, crossDeviceHours(d.seconds))};
        if (mine)
            subtitle << t.text(L10n::crossDeviceThisDevice);
        else if (d.lastPushAt)
            subtitle << t.text(L10n::crossDeviceLastActive, formatRelativeTime(*d.lastPushAt, RelativeTimeTexts{}));
        out.append(QVariantMap{{"id", d.deviceId},
                               {"title", d.label && !d.label->isEmpty() ? *d.label : t.text(L10n::crossDeviceUnnamed)},
                               {"subtitle", subtitle.join(QStringLiteral(" · "))},
                               {"ticked", mine || m_sheet->ticked.contains(d.deviceId)},
                               {"locked", mine},
                               {"ios", d.platform == QStringLiteral("ios")}});
    }
    return out;
}

QVariantMap CrossDeviceModel::preview() const
{
    if (!m_sheet || !m_sheet->preview)
        return {};
    const AppLocalizations &t = AppLocalizations::of();
    const CombinePreview &p = *m_sheet->preview;
    return {{"totals", t.text(L10n::crossDeviceDeviceStats, p.chapters, crossDeviceHours(p.seconds))},
            {"standing", standings().standing ? standings().standing(int(p.rank), int(p.level)) : crossDeviceStanding(p.rank, p.level, t)},
            {"duplicates", p.duplicateDays > 0 ? t.text(L10n::crossDeviceDuplicates, p.duplicateDays) : QString()}};
}

QString CrossDeviceModel::confirmLabel() const
{
    const AppLocalizations &t = AppLocalizations::of();
    // The same test as in runConfirm, so the label tells which of the two requests will be sent.
    // Until the sheet has loaded it reads as a first combination.
    const bool combined = m_sheet && m_sheet->devices && m_sheet->devices->combinedThrough;
    return combined ? t.text(L10n::commonSave) : t.text(L10n::crossDeviceCombine);
}

void CrossDeviceModel::confirm()
{
    // `busy` stops a second press. runConfirm sets it before its first wait, so it is already up
    // when this method returns. The check on `devices` is needed as well, because runConfirm
    // dereferences it unchecked.
    if (!m_sheet || !m_sheet->devices || m_sheet->busy)
        return;
    auto confirming = runConfirm(m_sheet);
    Q_UNUSED(confirming);
}

QCoro::Task<> CrossDeviceModel::runConfirm(std::shared_ptr<Sheet> sheet)
{
    std::weak_ptr<bool> alive = m_alive;
    // What is sent and counted is fixed before the wait, so toggles made meanwhile change neither
    // the request nor the number in the message.
    const QList<StatsDevice> listed = crossDeviceListed(*sheet->devices, sheet->thisId);
    const QSet<QString> ticked(sheet->ticked.begin(), sheet->ticked.end());
    const QStringList excluded = crossDeviceExcluded(listed, sheet->thisId, ticked);
    const bool alreadyCombined = sheet->devices->combinedThrough.has_value();
    // Used only for the number in the message: two other devices ticked give 3 with this one.
    QSet<QString> combinedSet = ticked;
    if (!sheet->thisId.isEmpty())
        combinedSet.insert(sheet->thisId);
    sheet->busy = true;
    emit sheetChanged();
    try {
        if (combine) {
            auto combining = combine(!alreadyCombined, excluded);
            co_await std::move(combining);
        } else {
            // A first combination asks the service to combine; afterwards only the excluded list changes.
            ProgressRemoteNotifier &progress = ProgressRemoteNotifier::instance();
            auto running = alreadyCombined ? progress.setExcludedDevices(excluded) : progress.combine(excluded);
            co_await std::move(running);
        }
        // Only the model's life is checked, not the sheet: the request has succeeded, so the steps
        // below apply even if the sheet was closed meanwhile.
        if (alive.expired())
            co_return;
        // Unticked devices are recorded as well, since the user has now seen them. This comes
        // before refresh(), because the new load reads the known devices to decide on the
        // newDevice card.
        QStringList all;
        for (const StatsDevice &d : listed)
            all << d.deviceId;
        if (setKnownDevices)
            setKnownDevices(all);
        else
            CrossDeviceSync::instance().setKnownDevices(all);
        refresh();
        // A sheet opened during the wait is another object and stays open.
        if (m_sheet == sheet)
            closeSheet();
        emit sheetDone();
        // Only a first combination is announced; saving a changed selection just closes the sheet.
        if (!alreadyCombined) {
            const std::optional<QString> standing = standings().current ? standings().current() : std::nullopt;
            emit message(AppLocalizations::of().text(L10n::crossDeviceCombinedDone, qint64(combinedSet.size()), standing.value_or(QString())));
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("combine failed: ") + describeException(std::current_exception()));
        if (alive.expired())
            co_return;
        // Clearing `busy` allows another try with the ticks as they are. The message below is sent
        // even when the sheet is gone.
        if (m_sheet == sheet) {
            sheet->busy = false;
            emit sheetChanged();
        }
        emit message(AppLocalizations::of().text(L10n::crossDeviceCombineFailed));
    }
}
