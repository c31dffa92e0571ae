/*
 * Turns lamp counts per place into glowing dots on a grid and prepares the per-dot data a globe
 * needs before a view is known. Choices that look random come from text hashes and seeded
 * shuffles, so the same grid, counts and codes give the same picture on each run. byPopulation
 * ranks the dots for both homeDot and lampGlow; the GlobeData constructor turns that glow into
 * heat, from which the lit and hottest-first lists follow. The xs, ys and zs buffers are only
 * sized here and hold zeros until a frame is projected into them.
 */
#include "features/lamps/domain/lamps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LampPlacement {
quint32 textHash(const QString &text)
{
    quint32 h = 0;
    for (QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

quint32 seedOf(const QString &text)
{
    // The mask keeps s below 2^31, so s * 31 plus a code unit fits easily in 64 bits; the text "A"
    // (65) gives 17 * 31 + 65 = 592.
    quint64 s = 17;
    for (QChar c : text)
        s = (s * 31 + c.unicode()) & 0x7FFFFFFFu;
    return quint32(s);
}

QList<int> shuffled(const QList<int> &indexes, const QString &seed)
{
    QList<int> out = indexes;
    quint64 s = seedOf(seed);
    for (qsizetype i = out.size() - 1; i >= 1; --i) {
        // Each swap partner comes from this generator step alone, so changing the constants or the
        // walk from the end would reorder dots of equal population.
        s = (s * 1103515245ull + 12345ull) & 0x7FFFFFFFull;
        const qsizetype j = qsizetype(s % quint64(i + 1));
        std::swap(out[i], out[j]);
    }
    return out;
}

QList<int> byPopulation(const DotGrid &grid, const QList<int> &indexes, const QString &seed)
{
    QList<int> order = shuffled(indexes, seed);
    QHash<int, int> position;
    for (int p = 0; p < order.size(); ++p)
        position.insert(order[p], p);
    const auto weight = [&grid](int d) { return grid.dots[d].inert ? -1 : grid.dots[d].population; };
    // std::sort is not stable, so the shuffled position is compared explicitly to settle equal
    // weights; inert dots weigh -1 and so fall behind a dot with population 0.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int wa = weight(a), wb = weight(b);
        return wa != wb ? wa > wb : position.value(a) < position.value(b);
    });
    return order;
}
} // namespace LampPlacement

std::optional<int> homeDot(const DotGrid &grid, const QString &place)
{
    // Inert dots take part here, unlike in lampGlow, so a place with only inert dots still has a
    // home.
    const QList<int> &dots = grid.dotsOf(place);
    if (dots.isEmpty())
        return std::nullopt;
    return LampPlacement::byPopulation(grid, dots, place).front();
}

std::vector<double> lampGlow(const DotGrid &grid, const LampCounts &counts, int spread)
{
    std::vector<double> glow(grid.dots.size(), 0.0);
    for (const auto &[code, lamps] : counts) {
        if (lamps <= 0)
            continue;
        QList<int> candidates;
        for (int d : grid.dotsOf(code))
            if (!grid.dots[d].inert)
                candidates << d;
        if (candidates.isEmpty())
            continue;
        const QList<int> ranked = LampPlacement::byPopulation(grid, candidates, code);
        const double ratio = double(lamps) / double(ranked.size());
        // Up to one lamp per dot gives 0.62, and four or more give 1.0; 10 lamps on 4 dots have
        // ratio 2.5 and level 0.62 + 0.5 * 0.38 = 0.81.
        const double level = ratio <= 1 ? 0.62 : std::clamp(0.62 + (ratio - 1) / 3 * 0.38, 0.62, 1.0);
        const quint32 hash = LampPlacement::textHash(code);
        const qsizetype lit = qsizetype(std::min<qint64>(lamps, ranked.size()));
        for (qsizetype k = 0; k < lit; ++k) {
            const int d = ranked[k];
            const quint32 mix = (hash * 31u + quint32(d)) * 2654435761u;
            const double jitter = 0.78 + 0.22 * double(mix % 1000u) / 1000.0;
            glow[d] = std::clamp(jitter * level, 0.0, 1.0);
        }
    }
    if (spread <= 0)
        return glow;
    QList<int> pool;
    for (int d = 0; d < grid.dots.size(); ++d)
        if (!grid.dots[d].inert)
            pool << d;
    for (int a : LampPlacement::byPopulation(grid, pool, QStringLiteral("spread"))) {
        if (spread <= 0)
            break;
        // Dots already lit by their own place do not use up the spread, which simply ends early if
        // the pool runs out.
        if (glow[a] > 0)
            continue;
        const quint32 mix = quint32(a) * 7u * 2654435761u;
        glow[a] = 0.5 + 0.15 * double(mix % 1000u) / 1000.0;
        --spread;
    }
    return glow;
}

GlobeData::GlobeData(WorldDots world, LampCounts counts)
    : m_world(std::move(world)), m_counts(std::move(counts))
{
    const DotGrid &g = m_world.grid;
    const size_t n = size_t(g.dots.size());
    constexpr double rad = std::numbers::pi / 180.0;
    sinLat.resize(n);
    cosLat.resize(n);
    lon.resize(n);
    heat.assign(n, 0.0);
    phase.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const GridDot &d = g.dots[qsizetype(i)];
        const double latitude = g.lat0 - d.row * g.step;
        const double longitude = g.lon0 + d.col * g.step;
        sinLat[i] = std::sin(latitude * rad);
        cosLat[i] = std::cos(latitude * rad);
        lon[i] = longitude * rad;
        phase[i] = double((qint64(i) * 2654435761ll) % 6283) / 1000.0;
    }
    const std::vector<double> glow = lampGlow(g, m_counts);
    qint64 top = 1;
    QHash<QString, qint64> countOf;
    for (const auto &[code, c] : m_counts) {
        top = std::max(top, c);
        countOf.insert(code, c);
    }
    for (size_t i = 0; i < n; ++i) {
        if (glow[i] <= 0)
            continue;
        const qint64 c = countOf.value(g.dots[qsizetype(i)].place, 0);
        // The logarithm keeps small counts visible beside large ones: 9 lamps against a top of 99
        // give the factor 0.35 + 0.65 * 0.5 = 0.675.
        heat[i] = glow[i] * (0.35 + 0.65 * std::log(double(c) + 1.0) / std::log(double(top) + 1.0));
        litDots.push_back(int(i));
    }
    for (const auto &entry : m_counts)
        if (entry.second > 0)
            ranked << entry;
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    poolOrder = litDots;
    std::stable_sort(poolOrder.begin(), poolOrder.end(), [this](int a, int b) { return heat[a] > heat[b]; });
    xs.assign(n, 0.f);
    ys.assign(n, 0.f);
    zs.assign(n, 0.f);
}

std::optional<QPointF> GlobeData::lonLatOf(const QString &code)
{
    const auto cached = m_homeCache.constFind(code);
    if (cached != m_homeCache.cend())
        return *cached;
    std::optional<QPointF> position;
    if (const std::optional<int> d = homeDot(grid(), code.toUpper()))
        position = grid().lonLatOf(grid().dots[*d].centre());
    // A miss is stored too, so an unknown code is not searched for again.
    m_homeCache.insert(code, position);
    return position;
}

std::optional<QString> GlobeData::countryAt(double longitude, double latitude) const
{
    const DotGrid &g = grid();
    if (g.cols <= 0)
        return std::nullopt;
    const QPointF cell = g.cellOf(longitude, latitude);
    const int r = int(std::floor(cell.y()));
    const int c = int(std::floor(cell.x()));
    static constexpr int offsets[9][2] = {{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (const auto &o : offsets) {
        // The second modulo brings a negative column back into range: with 180 columns, -1 becomes
        // 179. The check on cols above keeps this from dividing by zero. Rows are skipped at the
        // top and bottom instead of wrapped.
        const int column = ((c + o[1]) % g.cols + g.cols) % g.cols;
        const int row = r + o[0];
        if (row < 0 || row >= g.rows)
            continue;
        const auto found = g.cellDots.constFind(row * g.cols + column);
        if (found != g.cellDots.cend())
            return g.dots[*found].place;
    }
    return std::nullopt;
}

double GlobeData::z(int i, double viewLon, double viewTilt) const
{
    return std::sin(viewTilt) * sinLat[size_t(i)] + std::cos(viewTilt) * cosLat[size_t(i)] * std::cos(lon[size_t(i)] - viewLon);
}
