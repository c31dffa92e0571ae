/*
 * Decodes the map assets into grids of dots and answers lookups by place, name and position.
 * `WorldDots::fromJson` and `RegionMap::fromJson` read through checked helpers that throw
 * `LampAssetError`, and give `DotGrid::parseDots` a callback that turns a dot's number into a
 * country code or a region id. The `DotGrid` constructor then indexes the dots by place and by
 * cell. Those indexes hold positions in `dots`, so they fit only while that list keeps its order.
 * The world's grid is folded to half its resolution; a region map keeps its grid as read.
 */
#include "features/lamps/domain/lamp_grid.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace {
// Lets `dotsOf` return a reference even for a place that has no dots.
const QList<int> kNoDots;

QJsonValue required(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Null counts as missing here and in the optional readers, which then use their fallback
    // instead of throwing.
    if (v.isUndefined() || v.isNull())
        throw LampAssetError(std::string("map asset: missing ") + key);
    return v;
}

double number(const QJsonValue &v, const char *key)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw LampAssetError(std::string("map asset: ") + key + " is not a number");
    return v.toDouble();
}

double requiredNumber(const QJsonObject &o, const char *key) { return number(required(o, key), key); }

double optionalNumber(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // The fallback covers only an absent or null value; one of the wrong type still throws.
    return v.isUndefined() || v.isNull() ? fallback : number(v, key);
}

QString string(const QJsonValue &v, const char *key)
{
    if (!v.isString())
        throw LampAssetError(std::string("map asset: ") + key + " is not a text");
    return v.toString();
}

QJsonArray array(const QJsonValue &v, const char *key)
{
    if (!v.isArray())
        throw LampAssetError(std::string("map asset: ") + key + " is not a list");
    return v.toArray();
}

QJsonArray optionalArray(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() ? QJsonArray() : array(v, key);
}

QStringList strings(const QJsonArray &a, const char *key)
{
    QStringList out;
    out.reserve(a.size());
    for (const QJsonValue &v : a)
        out << string(v, key);
    return out;
}

// Reads one number of a dot, with letters as the digits from 10 up: "1c" is 1 * 36 + 12 = 48. The
// result is never negative, so the callbacks that use it as an index check only the upper end.
int base36(QStringView part)
{
    if (part.isEmpty())
        throw LampAssetError("map asset: a dot has an empty number");
    bool ok = false;
    const int value = part.toString().toInt(&ok, 36);
    if (!ok || value < 0)
        throw LampAssetError("map asset: a dot's number is not base 36");
    return value;
}
} // namespace

DotGrid::DotGrid(int cols_, int rows_, double step_, double lon0_, double lat0_, QList<GridDot> dots_)
    : cols(cols_), rows(rows_), step(step_), lon0(lon0_), lat0(lat0_), dots(std::move(dots_))
{
    for (int i = 0; i < dots.size(); ++i) {
        const GridDot &d = dots[i];
        auto found = m_placeIndex.find(d.place);
        if (found == m_placeIndex.end()) {
            // The index maps a place to its position in `placeDots`, which keeps the places in the
            // order of their first dots.
            found = m_placeIndex.insert(d.place, int(placeDots.size()));
            placeDots.append(qMakePair(d.place, QList<int>()));
        }
        placeDots[*found].second.append(i);
        // Cells are numbered row by row: with 10 columns, row 2 and column 3 give 23. The number
        // is unique only while each column is below `cols`, as row 1 and column 13 would give 23
        // too.
        cellDots.insert(cols * d.row + d.col, i);
    }
}

// Reads entries of the form "row.col.place.flags", split by commas. "1.a.0.3i" is row 1, column
// 10, place number 0, population 3, inert.
QList<GridDot> DotGrid::parseDots(const QString &text, const std::function<QString(int)> &placeOf)
{
    QList<GridDot> out;
    for (QStringView entry : QStringView(text).split(QLatin1Char(','))) {
        const QList<QStringView> parts = entry.split(QLatin1Char('.'));
        // Skips short entries without an error, so an empty text or a trailing comma adds no dot.
        // A malformed number in a longer entry still throws.
        if (parts.size() < 3)
            continue;
        GridDot dot;
        dot.row = base36(parts[0]);
        dot.col = base36(parts[1]);
        dot.place = placeOf(base36(parts[2]));
        const QStringView flags = parts.size() > 3 ? parts[3] : QStringView(u"0");
        // Only the first character counts, so the population stays within 0 to 9. `isDigit` also
        // accepts digits of other scripts, for which subtracting '0' would give a wrong number;
        // the ASCII test keeps them out.
        dot.population = !flags.isEmpty() && flags.front().isDigit() && flags.front().unicode() < 128
                             ? flags.front().unicode() - '0'
                             : 0;
        dot.inert = flags.endsWith(QLatin1Char('i'));
        out.append(std::move(dot));
    }
    return out;
}

// Merges each block of two by two cells into one dot and returns a new grid with cells twice as
// wide and high.
DotGrid DotGrid::folded() const
{
    struct Group {
        int block;
        QList<int> members;
    };
    QList<Group> groups;
    QHash<int, int> groupOf;
    for (int i = 0; i < dots.size(); ++i) {
        // The full old column count serves as the row width, so blocks can't collide and the
        // number can be taken apart again. With 10 columns, row 3 and column 5 give 10 * 1 + 2 =
        // 12, which is later split into row 1 and column 2.
        const int block = cols * (dots[i].row / 2) + dots[i].col / 2;
        auto found = groupOf.find(block);
        if (found == groupOf.end()) {
            found = groupOf.insert(block, int(groups.size()));
            groups.append(Group{block, {}});
        }
        groups[*found].members.append(i);
    }
    QList<GridDot> out;
    out.reserve(groups.size());
    for (const Group &g : groups) {
        QList<QPair<QString, int>> sums; // in order of each place's first dot in the group
        int population = 0;
        bool inert = false;
        for (int i : g.members) {
            const GridDot &d = dots[i];
            auto it = std::find_if(sums.begin(), sums.end(), [&](const auto &s) { return s.first == d.place; });
            if (it == sums.end())
                sums.append(qMakePair(d.place, d.population + 10));
            else
                it->second += d.population + 10;
            // The highest population is taken instead of the sum, so the merged dot stays in the
            // same range. One inert member makes the whole dot inert.
            population = std::max(population, d.population);
            inert = inert || d.inert;
        }
        // Equal sums go to the place that came first, since `max_element` returns the first of
        // equals. `sums` is never empty here, because a group gets a member as soon as it is made.
        const auto best = std::max_element(sums.begin(), sums.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        out.append(GridDot{g.block / cols, g.block % cols, best->first, population, inert});
    }
    // Groups stand in the order of their first dots, so sorting makes the result run by row and
    // then column whatever order the input had.
    std::stable_sort(out.begin(), out.end(),
                     [](const GridDot &a, const GridDot &b) { return std::pair(a.row, a.col) < std::pair(b.row, b.col); });
    // Odd sizes round up: 5 columns become 3, the last one half filled. The origin is the centre
    // of the first cell, so it moves by half an old step: -179.5 with step 1 becomes -179 with
    // step 2, midway between the first two old centres.
    return DotGrid((cols + 1) / 2, (rows + 1) / 2, step * 2, lon0 + step / 2, lat0 - step / 2, std::move(out));
}

QPointF DotGrid::lonLatOf(QPointF cell) const
{
    // Whole cell coordinates lie on cell edges and centres on halves, so 0.5 gives `lon0` itself.
    // With `lon0` -179 and step 2, x = 1.5 gives -177. Latitude falls as y grows, since rows run
    // southward.
    return QPointF(lon0 + (cell.x() - 0.5) * step, lat0 - (cell.y() - 0.5) * step);
}

QPointF DotGrid::cellOf(double longitude, double latitude) const
{
    // The inverse of `lonLatOf`: -177 gives 1.5 again. The result is neither rounded nor held
    // inside the grid.
    return QPointF((longitude - lon0) / step + 0.5, (lat0 - latitude) / step + 0.5);
}

const QList<int> &DotGrid::dotsOf(const QString &place) const
{
    const auto found = m_placeIndex.constFind(place);
    return found == m_placeIndex.cend() ? kNoDots : placeDots[*found].second;
}

WorldDots WorldDots::fromJson(const QJsonObject &json)
{
    const QStringList codes = strings(array(required(json, "codes"), "codes"), "codes");
    const QJsonValue namesValue = json.value(QLatin1String("names"));
    QJsonObject namesJson;
    if (!namesValue.isUndefined() && !namesValue.isNull()) {
        if (!namesValue.isObject())
            throw LampAssetError("map asset: names is not an object");
        namesJson = namesValue.toObject();
    }
    const int cols = int(requiredNumber(json, "cols"));
    const int rows = int(requiredNumber(json, "rows"));
    // The defaults describe one-degree cells whose first centre is half a degree in from the edges
    // at -180 and 84.
    const double step = optionalNumber(json, "step", 1);
    const double lon0 = optionalNumber(json, "lon0", -179.5);
    const double lat0 = optionalNumber(json, "lat0", 83.5);
    const auto placeOf = [&codes](int index) {
        if (index >= codes.size())
            throw LampAssetError("map asset: a dot's country is outside the codes");
        return codes[index];
    };
    const DotGrid grid(cols, rows, step, lon0, lat0, DotGrid::parseDots(string(required(json, "dots"), "dots"), placeOf));

    WorldDots world;
    // Only the folded grid is kept, so its rows, columns and step are not the asset's own numbers.
    world.grid = grid.folded();
    world.nameLangs = strings(optionalArray(json, "nameLangs"), "nameLangs");
    // A decoded object gives its keys sorted, which is the order the asset writes them in.
    for (auto it = namesJson.begin(); it != namesJson.end(); ++it) {
        world.names.append({it.key(), strings(array(it.value(), "names"), "names")});
    }
    for (const QString &code : strings(optionalArray(json, "regions"), "regions"))
        world.regions.insert(code);
    return world;
}

QString WorldDots::countryName(const QString &code, const QString &language) const
{
    const QString upper = code.toUpper();
    const auto found = std::find_if(names.begin(), names.end(), [&](const auto &n) { return n.first == upper; });
    // A country listed without any names is treated like an unknown one and shown by its code.
    if (found != names.end() && !found->second.isEmpty()) {
        const QStringList &entry = found->second;
        qsizetype at = nameLangs.indexOf(language);
        // An unknown language, or an entry with fewer names than `nameLangs`, falls back to the
        // first name. With languages "vi" and "en" and a single name, asking for "en" finds
        // position 1 and uses 0.
        if (at < 0 || at >= entry.size())
            at = 0;
        return entry[at];
    }
    return upper;
}

QStringList WorldDots::countryCodes() const
{
    QStringList out;
    for (const auto &n : names)
        out << n.first;
    return out;
}

RegionMap RegionMap::fromJson(const QJsonObject &json)
{
    // The value is not kept; the call only requires the field to be there as a text.
    string(required(json, "country"), "country");
    RegionMap map;
    for (const QJsonValue &v : array(required(json, "regions"), "regions")) {
        if (!v.isObject())
            throw LampAssetError("map asset: a region is not an object");
        const QJsonObject r = v.toObject();
        map.regions.append(LampRegion{string(required(r, "id"), "id"), string(required(r, "vi"), "vi"),
                                      string(required(r, "en"), "en"), strings(optionalArray(r, "old"), "old")});
    }
    // The regions must be complete before the dots are parsed, because each dot names its region
    // by position in this list.
    const auto placeOf = [&map](int index) {
        if (index >= map.regions.size())
            throw LampAssetError("map asset: a dot's region is outside the regions");
        return map.regions[index].id;
    };
    map.grid = DotGrid(int(requiredNumber(json, "cols")), int(requiredNumber(json, "rows")),
                       requiredNumber(json, "step"), requiredNumber(json, "lon0"), requiredNumber(json, "lat0"),
                       DotGrid::parseDots(string(required(json, "dots"), "dots"), placeOf));
    for (const QJsonValue &v : optionalArray(json, "islands")) {
        if (!v.isObject())
            throw LampAssetError("map asset: an island is not an object");
        const QJsonObject i = v.toObject();
        const QJsonArray at = array(required(i, "at"), "at");
        // Values after the first two are ignored.
        if (at.size() < 2)
            throw LampAssetError("map asset: an island's place needs two numbers");
        map.islands.append(RegionLabel{string(required(i, "vi"), "vi"), string(required(i, "en"), "en"),
                                       QPointF(number(at[0], "at"), number(at[1], "at"))});
    }
    return map;
}

// Matches current ids only; `regionForHint` also accepts a region's old ones.
std::optional<LampRegion> RegionMap::region(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const LampRegion &r : regions)
        if (r.id == *id)
            return r;
    return std::nullopt;
}

std::optional<LampRegion> RegionMap::regionForHint(const std::optional<QString> &hint) const
{
    if (!hint)
        return std::nullopt;
    for (const LampRegion &r : regions)
        if (r.id == *hint || r.old.contains(*hint))
            return r;
    return std::nullopt;
}
