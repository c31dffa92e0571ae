/*
 * Resolves a stored background value and draws the built-in backgrounds. The value's prefix
 * decides the path: a "file:" value is turned into a path by the storage class, while a "preset:"
 * value is looked up in one table built on first use. A preset found there paints itself through
 * its gradient or, when it has none, through the painter held in its variant. The painting methods
 * are const and work out their geometry from the size passed in, so a resize leaves no stale state
 * behind.
 */
#include "features/reader/domain/reader_background.h"

#include "core/storage/reader_background_storage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

// ObjectMode reads the two points as fractions of the filled shape, so one gradient fits any area.
// In the default mode the 0 to 1 coordinates would span a single logical unit.
QGradient linear(QPointF from, QPointF to, QRgb first, QRgb second)
{
    QLinearGradient gradient(from, to);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, QColor::fromRgba(first));
    gradient.setColorAt(1, QColor::fromRgba(second));
    return gradient;
}

QGradient vertical(QRgb first, QRgb second)
{
    return linear({0.5, 0}, {0.5, 1}, first, second);
}

QGradient diagonal(QRgb first, QRgb second)
{
    return linear({0, 0}, {1, 1}, first, second);
}

ReaderBackground gradientPreset(const char *id, const char *label, QGradient gradient)
{
    return ReaderBackground{QString::fromLatin1(id), QString::fromLatin1(label), gradient, std::monostate()};
}

} // namespace

ReaderBgKind readerBgKind(const QString &value)
{
    if (value.startsWith(QLatin1String("preset:")))
        return ReaderBgKind::preset;
    if (value.startsWith(QLatin1String("file:")))
        return ReaderBgKind::file;
    return ReaderBgKind::none;
}

std::optional<QString> readerBgFileName(const QString &value)
{
    if (!value.startsWith(QLatin1String("file:")))
        return std::nullopt;
    // Five is the length of "file:", so "file:a.png" gives "a.png" and a bare "file:" gives an
    // empty name rather than none.
    return value.mid(5);
}

std::optional<QString> readerBgFilePath(const QString &value)
{
    const std::optional<QString> name = readerBgFileName(value);
    if (!name || name->isEmpty())
        return std::nullopt;
    try {
        return ReaderBackgroundStorage::pathFor(*name);
    } catch (const std::exception &) {
        return std::nullopt; // a name that is not one plain name in the folder is never opened
    }
}

QList<QPointF> PaperGrainPainter::grains(const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    // The clamp comes before the cast, so a huge area cannot overflow the int. With a density of
    // 0.03, a 400 by 600 area gets 7200 grains, and anything above about 266,667 square pixels
    // gets 8000.
    const int n = int(std::clamp(w * h * density, 0.0, 8000.0));
    QList<QPointF> points;
    points.reserve(n);
    // The state is local, so each call restarts the same sequence and a repaint does not make the
    // grain flicker.
    quint32 state = 0x9E3779B1u;
    auto step = [&state] {
        state = (state * 1664525u + 1013904223u) & 0x7FFFFFFFu;
        return state;
    };
    for (int i = 0; i < n; ++i) {
        // The remainder picks one of 10,000 steps: a draw ending in 2500 lands at a quarter of the
        // width. Separate statements fix x before y; as two arguments of one call the draws could
        // happen in either order.
        const float x = float(double(step() % 10000) / 10000.0 * w);
        const float y = float(double(step() % 10000) / 10000.0 * h);
        points << QPointF(x, y);
    }
    return points;
}

void PaperGrainPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), baseColor);
    const QList<QPointF> points = grains(size);
    // The base colour is already filled here, so an area too small for a single grain is still
    // painted.
    if (points.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Points take their size and shape from the pen, so the round cap is what makes each grain a
    // dot.
    painter.setPen(QPen(grainColor, 0.9, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoints(points.constData(), int(points.size()));
    painter.restore();
}

QList<double> LinenPainter::verticalLines(const QSizeF &size) const
{
    QList<double> out;
    // A spacing of zero would keep the loop below from ending. Written as a negation, the test
    // turns away NaN as well.
    if (size.width() <= 0 || size.height() <= 0 || !(spacing > 0))
        return out;
    // The far edge is included: with a spacing of 5, a width of 12 gives 0, 5 and 10, and a width
    // of 10 gives the same three, the last on the edge itself.
    for (double x = 0; x <= size.width(); x += spacing)
        out << x;
    return out;
}

QList<double> LinenPainter::horizontalLines(const QSizeF &size) const
{
    QList<double> out;
    if (size.width() <= 0 || size.height() <= 0 || !(spacing > 0))
        return out;
    for (double y = 0; y <= size.height(); y += spacing)
        out << y;
    return out;
}

void LinenPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), baseColor);
    const QList<double> xs = verticalLines(size);
    const QList<double> ys = horizontalLines(size);
    if (xs.isEmpty() && ys.isEmpty())
        return;
    painter.save();
    painter.setPen(QPen(lineColor, 0.6));
    for (double x : xs)
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (double y : ys)
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    painter.restore();
}

// The gradient wins over the variant, and with neither set nothing is drawn. The parameter is
// called p because `painter` is the variant member here.
void ReaderBackground::paint(QPainter &p, const QSizeF &size) const
{
    const QRectF area(QPointF(0, 0), size);
    if (gradient) {
        if (gradient->type() == QGradient::RadialGradient) {
            // Centred, radius 0.95 of the shorter side, inner colour first.
            QRadialGradient radial(area.center(), 0.95 * std::min(size.width(), size.height()));
            // Only the stops come from the preset; the centre and radius it was built with play no
            // part in the drawing.
            radial.setStops(gradient->stops());
            p.fillRect(area, radial);
        } else {
            p.fillRect(area, QBrush(*gradient));
        }
        return;
    }
    if (const auto *grain = std::get_if<PaperGrainPainter>(&painter))
        grain->paint(p, size);
    else if (const auto *linen = std::get_if<LinenPainter>(&painter))
        linen->paint(p, size);
}

const QList<ReaderBackground> &readerBackgrounds()
{
    static const QList<ReaderBackground> presets = [] {
        QRadialGradient vignette(0.5, 0.5, 0.5);
        vignette.setColorAt(0, QColor::fromRgba(0xFF1C1C20));
        vignette.setColorAt(1, QColor::fromRgba(0xFF0A0A0C));
        return QList<ReaderBackground>{
            gradientPreset("dusk", "Dusk", vertical(0xFF1B2735, 0xFF090A0F)),
            gradientPreset("midnight", "Midnight", vertical(0xFF11182B, 0xFF070A12)),
            gradientPreset("slate", "Slate", diagonal(0xFF20242B, 0xFF101216)),
            gradientPreset("ember", "Ember", diagonal(0xFF2A1810, 0xFF120A06)),
            gradientPreset("forest", "Forest", vertical(0xFF13241B, 0xFF08110C)),
            gradientPreset("rose", "Rose", diagonal(0xFF2A1622, 0xFF120910)),
            gradientPreset("vignette", "Vignette", vignette),
            gradientPreset("cream", "Cream", vertical(0xFFFBF4E4, 0xFFF1E7CF)),
            gradientPreset("parchment", "Parchment", vertical(0xFFF3E9D2, 0xFFE4D4B0)),
            ReaderBackground{QStringLiteral("paper"), QStringLiteral("Paper"), std::nullopt,
                             PaperGrainPainter{QColor::fromRgba(0xFFF2E8D2), QColor::fromRgba(0x14000000), 0.03}},
            ReaderBackground{QStringLiteral("linen"), QStringLiteral("Linen"), std::nullopt,
                             LinenPainter{QColor::fromRgba(0xFFEFE8DA), QColor::fromRgba(0x0D000000), 5}},
        };
    }();
    return presets;
}

const ReaderBackground *readerBgPreset(const QString &value)
{
    if (!value.startsWith(QLatin1String("preset:")))
        return nullptr;
    // Seven is the length of "preset:", so "preset:dusk" looks for "dusk". The returned pointer
    // refers into the static table: it stays valid and the caller does not own it.
    const QString id = value.mid(7);
    for (const ReaderBackground &preset : readerBackgrounds()) {
        if (preset.id == id)
            return &preset;
    }
    return nullptr;
}
