#pragma once

#include "features/lamps/data/lamps_repository.h"
#include "features/lamps/domain/lamp_grid.h"

#include <QObject>
#include <QVariantList>
#include <memory>
#include <optional>
#include <qqmlregistration.h>

class LampsStore;

// One country's lamps tonight, for the country screen: its name, today's total, the region map lit by the
// per-region counts, the brightest regions, the user's own region. Everything comes from the shared lamps state
// and the map assets; the model keeps nothing of its own beyond the counts object it last read, so the map's
// glow is computed again only when the counts really change.
class LampsCountryModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY countryChanged)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // The count headline ("1,204 lamps"), or the name while the counts are unknown.
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(bool hasMap READ hasMap NOTIFY changed)
    Q_PROPERTY(QString mapSemantics READ mapSemantics NOTIFY changed)
    // The map's grid size in cells (0 without a map) and its place labels: name, x and y in cells.
    Q_PROPERTY(int mapColumns READ mapColumns NOTIFY changed)
    Q_PROPERTY(int mapRows READ mapRows NOTIFY changed)
    Q_PROPERTY(QVariantList islands READ islands NOTIFY changed)
    // Up to six rows: name, count text, fraction 0..1, mine.
    Q_PROPERTY(QVariantList brightest READ brightest NOTIFY changed)
    // The country sheet's busiest regions: up to four rows as above, the count in plain digits.
    Q_PROPERTY(QVariantList sheetRegions READ sheetRegions NOTIFY changed)
    // The counts failed and none were loaded before.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString unplacedText READ unplacedText NOTIFY changed)
    Q_PROPERTY(bool ownRow READ ownRow NOTIFY changed)
    Q_PROPERTY(QString ownRegion READ ownRegion NOTIFY changed)
    Q_PROPERTY(bool ownRegionSet READ ownRegionSet NOTIFY changed)
public:
    explicit LampsCountryModel(QObject *parent = nullptr);
    LampsCountryModel(LampsStore &store, QObject *parent = nullptr);
    ~LampsCountryModel() override;

    QString country() const { return m_country; }
    void setCountry(const QString &code);

    QString name() const;
    std::optional<qint64> total() const;
    QString headline() const;
    bool hasMap() const { return bool(regionMap()); }
    QString mapSemantics() const;
    int mapColumns() const;
    int mapRows() const;
    QVariantList islands() const;
    // The regions by count, highest first (ties keep the service's order).
    LampCounts ranking() const;
    QVariantList brightest() const;
    QVariantList sheetRegions() const;
    bool failed() const;
    QString unplacedText() const;
    bool ownRow() const;
    QString ownRegion() const;
    bool ownRegionSet() const;

    // The country's region map (none: the country has none, or its asset failed).
    std::shared_ptr<const RegionMap> regionMap() const;
    // The region counts as one object per answer (none while none are loaded).
    std::shared_ptr<const LampCounts> regionCounts() const;
    qint64 unplaced() const;
    // The user's region when today's lamp is in this country.
    std::optional<QString> myRegion() const;

    // Fetches the counts again; the earlier ones stay shown meanwhile. Ends with refreshed(error), empty when
    // the new counts arrived.
    Q_INVOKABLE void refresh();

signals:
    void countryChanged();
    void changed();
    void refreshed(const QString &error);

private:
    void readCounts();
    std::optional<MyLamp> ownLamp() const;
    QString regionName(const QString &id) const;
    QVariantList regionRows(int limit, bool groupedCounts) const;

    LampsStore &m_store;
    QString m_country;
    // Today's snapshot, held from the first country on (its own lamp names the user's region).
    std::optional<qint64> m_heldDay;
    std::shared_ptr<const RegionCounts> m_counts;
    bool m_refreshing = false;
};
