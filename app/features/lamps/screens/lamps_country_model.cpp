/*
 * Presents one country's lamps to a screen: its map, ranked region rows, totals and the user's own
 * lamp. Setting a country takes a hold on its counts in LampsStore, and store signals then bring
 * new answers into m_counts before changed() makes the view read again. Most getters derive their
 * result at each call from m_counts, the map asset and today's snapshot. Each hold taken is paired
 * with a release, either on a change of country or in the destructor.
 */
#include "features/lamps/screens/lamps_country_model.h"

#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/lamps/screens/lamps_screen_model.h"
#include "l10n/gen/keys/lamps.h"
#include "l10n/localizations.h"

#include <QLocale>
#include <algorithm>

namespace {
constexpr int kBrightestRows = 6;
constexpr int kSheetRegionRows = 4;
} // namespace

LampsCountryModel::LampsCountryModel(QObject *parent) : LampsCountryModel(LampsStore::instance(), parent) {}

LampsCountryModel::LampsCountryModel(LampsStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // The counts and region lines are worded when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LampsCountryModel::changed);
    connect(&m_store, &LampsStore::regionCountsChanged, this, [this](const QString &code) {
        if (code != m_country)
            return;
        // Must precede the signal, because the getters that bindings call in response read
        // m_counts.
        readCounts();
        emit changed();
        // A slot of changed() may have started another request; the refresh then stays open until
        // that one is answered. The flag is cleared before the signal so that a handler can call
        // refresh() again.
        if (m_refreshing && !m_store.regionCounts(m_country).loading) {
            m_refreshing = false;
            emit refreshed(m_store.regionCounts(m_country).error);
        }
    });
    connect(&m_store, &LampsStore::snapshotChanged, this, [this](qint64 day) {
        if (day == lampsTodayKey())
            emit changed();
    });
}

LampsCountryModel::~LampsCountryModel()
{
    if (!m_country.isEmpty())
        m_store.releaseRegions(m_country);
    // Releases the day that was stored when the hold was taken; asking for today's key here would
    // name another day after midnight.
    if (m_heldDay)
        m_store.release(*m_heldDay);
}

void LampsCountryModel::setCountry(const QString &code)
{
    if (code == m_country)
        return;
    // If this was the last holder, the store drops the counts, and coming back to the country
    // fetches them afresh.
    if (!m_country.isEmpty())
        m_store.releaseRegions(m_country);
    m_country = code;
    m_counts.reset();
    if (!m_country.isEmpty()) {
        // The day is held once, with the first country, and kept through later changes until
        // destruction.
        if (!m_heldDay) {
            m_heldDay = lampsTodayKey();
            m_store.hold(*m_heldDay);
        }
        m_store.holdRegions(m_country);
        readCounts();
    }
    emit countryChanged();
    emit changed();
}

void LampsCountryModel::readCounts()
{
    const auto &cell = m_store.regionCounts(m_country);
    if (!cell.value) {
        m_counts.reset();
        return;
    }
    // A new object only for a new answer: the map's glow is cached per counts object.
    if (!m_counts || m_counts->regions != cell.value->regions || m_counts->unplaced != cell.value->unplaced)
        m_counts = std::make_shared<const RegionCounts>(*cell.value);
}

std::shared_ptr<const LampCounts> LampsCountryModel::regionCounts() const
{
    // The result shares ownership of the whole answer but points at its regions member. The
    // address therefore stays the same while m_counts does, which lets the glow cache recognise
    // it.
    return m_counts ? std::shared_ptr<const LampCounts>(m_counts, &m_counts->regions) : nullptr;
}

QString LampsCountryModel::name() const
{
    // When the world asset cannot be read, the bare country code stands in for the name.
    try {
        return LampAssets::instance().worldDots().countryName(m_country, lampUiLanguage());
    } catch (...) {
        return m_country;
    }
}

std::optional<qint64> LampsCountryModel::total() const
{
    return m_counts ? std::optional<qint64>(m_counts->total()) : std::nullopt;
}

QString LampsCountryModel::headline() const
{
    const auto n = total();
    return n ? L10n::lampsCount(*n, lampGrouped(*n)) : name();
}

QString LampsCountryModel::mapSemantics() const { return L10n::lampsMapSemantics(lampGrouped(total().value_or(0))); }

std::shared_ptr<const RegionMap> LampsCountryModel::regionMap() const
{
    if (m_country.isEmpty())
        return nullptr;
    // A broken asset is treated like a country without regions, so sizes become 0 and lists come
    // out empty instead of an exception reaching the view.
    try {
        return LampAssets::instance().regionMap(m_country);
    } catch (...) {
        return nullptr;
    }
}

int LampsCountryModel::mapColumns() const
{
    const auto map = regionMap();
    return map ? map->grid.cols : 0;
}

int LampsCountryModel::mapRows() const
{
    const auto map = regionMap();
    return map ? map->grid.rows : 0;
}

QVariantList LampsCountryModel::islands() const
{
    QVariantList out;
    const auto map = regionMap();
    if (!map || map->grid.step <= 0)
        return out;
    const DotGrid &g = map->grid;
    const bool vi = lampUiLanguage() == QLatin1String("vi");
    for (const RegionLabel &label : map->islands)
        out.append(QVariantMap{{"name", vi ? label.vi : label.en},
                               {"x", (label.at.x() - g.lon0) / g.step + 0.5},
                               {"y", (g.lat0 - label.at.y()) / g.step + 0.5}});
    return out;
}

LampCounts LampsCountryModel::ranking() const
{
    LampCounts ranked = m_counts ? m_counts->regions : LampCounts();
    // The stable sort keeps equal counts in the order of the answer: a 3, b 7, c 3 becomes b, a,
    // c.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return ranked;
}

QString LampsCountryModel::regionName(const QString &id) const
{
    const auto map = regionMap();
    const auto region = map ? map->region(id) : std::nullopt;
    return region ? region->nameIn(lampUiLanguage()) : id;
}

QVariantList LampsCountryModel::brightest() const
{
    return regionRows(kBrightestRows, true);
}

QVariantList LampsCountryModel::sheetRegions() const
{
    return regionRows(kSheetRegionRows, false);
}

QVariantList LampsCountryModel::regionRows(int limit, bool groupedCounts) const
{
    QVariantList rows;
    if (!hasMap())
        return rows;
    const LampCounts ranked = ranking();
    // The ranking puts the largest count first, so bars are relative to the brightest region:
    // counts of 40 and 10 give 1.0 and 0.25.
    const double top = ranked.isEmpty() ? 1.0 : double(ranked.first().second);
    const auto mine = myRegion();
    for (int i = 0; i < std::min<int>(limit, ranked.size()); ++i) {
        const auto &[id, count] = ranked[i];
        // With every count at 0 the bars stay empty rather than dividing by nothing.
        const double fraction = top > 0 ? std::clamp(double(count) / top, 0.0, 1.0) : 0.0;
        rows.append(QVariantMap{{"id", id},
                                {"name", regionName(id)},
                                {"countText", groupedCounts ? lampGrouped(count) : QString::number(count)},
                                {"fraction", fraction},
                                {"mine", mine && *mine == id}});
    }
    return rows;
}

bool LampsCountryModel::failed() const
{
    if (m_country.isEmpty())
        return false;
    const auto &cell = m_store.regionCounts(m_country);
    // A failed refresh over counts already shown is not a failure here, since the old value
    // remains; it is reported through refreshed() instead.
    return !cell.value && !cell.loading && !cell.error.isEmpty();
}

qint64 LampsCountryModel::unplaced() const { return m_counts ? m_counts->unplaced : 0; }

QString LampsCountryModel::unplacedText() const
{
    const qint64 n = unplaced();
    return n > 0 ? L10n::lampsUnplaced(n) : QString();
}

std::optional<MyLamp> LampsCountryModel::ownLamp() const
{
    // Reading the snapshot also requests it when today has no entry yet, for instance after
    // midnight with the screen still open.
    const auto &cell = m_store.snapshot(lampsTodayKey());
    return cell.value ? cell.value->mine : std::nullopt;
}

std::optional<QString> LampsCountryModel::myRegion() const
{
    const auto lamp = ownLamp();
    // A lamp lit in another country gives no region, so its id is not matched against this
    // country's rows.
    if (!lamp || lamp->country != m_country)
        return std::nullopt;
    return lamp->region;
}

bool LampsCountryModel::ownRow() const
{
    const auto lamp = ownLamp();
    return lamp && lamp->country == m_country && hasMap();
}

bool LampsCountryModel::ownRegionSet() const
{
    const auto map = regionMap();
    // Needs an id that this map knows; a region missing from the map counts as not set, and
    // ownRegion() then shows the wording for none.
    return map && map->region(myRegion());
}

QString LampsCountryModel::ownRegion() const
{
    const auto map = regionMap();
    const auto region = map ? map->region(myRegion()) : std::nullopt;
    return region ? region->nameIn(lampUiLanguage()) : L10n::lampsRegionNone();
}

void LampsCountryModel::refresh()
{
    if (m_country.isEmpty()) {
        // Answers at once with an empty error, so that a caller waiting for refreshed() is not
        // left hanging.
        emit refreshed(QString());
        return;
    }
    // Set before the request starts, because a reply that arrives within the call below would
    // otherwise end without refreshed().
    m_refreshing = true;
    m_store.invalidateRegions(m_country);
}
