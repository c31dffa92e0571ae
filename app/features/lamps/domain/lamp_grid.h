#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

// Lamps per code in the order given (upper-case country codes, or region ids as sent).
using LampCounts = QList<QPair<QString, qint64>>;

// A map asset that does not hold what it must: the whole asset is refused, nothing half-read is kept.
class LampAssetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One land dot of a grid; `place` is a country code (world grid) or a region id (region map).
struct GridDot {
    int row = 0;
    int col = 0;
    QString place;
    int population = 0;
    bool inert = false;

    // Cell coordinates of the dot's centre.
    QPointF centre() const { return QPointF(col + 0.5, row + 0.5); }
    bool operator==(const GridDot &) const = default;
};

// A grid of square cells of `step` degrees; (lon0, lat0) is the centre of row 0, column 0; rows run south,
// columns east. Only land cells hold a dot.
class DotGrid
{
public:
    DotGrid() = default;
    DotGrid(int cols, int rows, double step, double lon0, double lat0, QList<GridDot> dots);

    int cols = 0;
    int rows = 0;
    double step = 1;
    double lon0 = 0;
    double lat0 = 0;
    QList<GridDot> dots;
    // Places in order of their first dot, each with its dots' indexes ascending.
    QList<QPair<QString, QList<int>>> placeDots;
    // Cell number (cols * row + col) to the index of the dot in it (the later one when two share a cell).
    QHash<int, int> cellDots;

    // The entries "row.col.index[.flags]" in base 36; `placeOf` names the place of an index (and throws for one
    // outside its table).
    static QList<GridDot> parseDots(const QString &text, const std::function<QString(int)> &placeOf);
    // Half the resolution: each 2 x 2 block of cells becomes one.
    DotGrid folded() const;

    // Cell coordinates (x counts columns, y rows) to (longitude, latitude), and back.
    QPointF lonLatOf(QPointF cell) const;
    QPointF cellOf(double longitude, double latitude) const;
    // The dots of exactly this place (no case change), or an empty list.
    const QList<int> &dotsOf(const QString &place) const;

private:
    QHash<QString, int> m_placeIndex;
};

struct WorldDots {
    DotGrid grid; // folded once
    QStringList nameLangs;
    QList<QPair<QString, QStringList>> names; // upper-case code to its names, in asset order
    QSet<QString> regions;                    // codes that have a region asset

    static WorldDots fromJson(const QJsonObject &json);
    // The name in `language`, else the first name, else the code in upper case.
    QString countryName(const QString &code, const QString &language) const;
    QStringList countryCodes() const;
};

struct LampRegion {
    QString id;
    QString vi;
    QString en;
    QStringList old;
    QString nameIn(const QString &language) const { return language == QLatin1String("vi") ? vi : en; }
};

struct RegionLabel {
    QString vi;
    QString en;
    QPointF at; // x longitude, y latitude
};

struct RegionMap {
    DotGrid grid; // not folded
    QList<LampRegion> regions;
    QList<RegionLabel> islands;

    static RegionMap fromJson(const QJsonObject &json);
    std::optional<LampRegion> region(const std::optional<QString> &id) const;
    // By current id or by one of its earlier ids.
    std::optional<LampRegion> regionForHint(const std::optional<QString> &hint) const;
};
