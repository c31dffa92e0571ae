#pragma once

#include "features/cosmetics/painting/name_effect.h"

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QTextLayout>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// Where rest frames and other still pictures of names come from: the process-wide name-effect image cache
// implements it. `image` answers the picture under `key` (width by height device pixels), calling `draw` to
// record a missing one; a null image when it does not fit the budget.
class NameEffectImageSource
{
public:
    virtual ~NameEffectImageSource() = default;
    virtual QImage image(const QString &key, int width, int height, const std::function<void(QPainter &)> &draw) = 0;
};

// The cached one-line layout of a nickname: laid out again only when one of its inputs changes, with a map
// for geometry derived from it that is emptied with each new layout.
class NameTextLayout
{
public:
    // The laid-out line for the text in the font, cut with an ellipsis to `width` (start-aligned layouts take
    // their natural width).
    const QTextLayout &layout(Qt::Alignment align, bool ellipsize, const QFont &font, double width,
                              const QString &text);
    QHash<QString, QVariant> &cache() { return m_cache; }
    int layouts() const { return m_layouts; }

private:
    std::unique_ptr<QTextLayout> m_layout;
    QString m_key;
    QHash<QString, QVariant> m_cache;
    int m_layouts = 0;
};

// A nickname drawn with a name effect: the glyphs filled with the effect's gradients, with its light,
// particles and ornaments. The animation moment comes from the name-effect clock's active seconds, passed in.
class NameEffectPainter
{
public:
    struct Inputs {
        NameEffect effect = NameEffect::liquidGold;
        NameEffectLevel level = NameEffectLevel::full;
        NameTextLayout *layout = nullptr;
        QString text;
        QFont font;
        Qt::Alignment align = Qt::AlignLeft;
        bool showPlate = true;
        bool dark = false;
        // Seconds into the active part of the clock's cycle; none while paused, resting or without holders.
        std::optional<double> activeSeconds;
        int seed = 0;          // the hash of the author's id: staggers authors' phases
        int cycleIndex = 0;    // the clock's cycle
        int attachCycle = 0;   // the clock's cycle when the author view started following it
        std::optional<double> scrollOffset;  // holographic only
        double devicePixelRatio = 1;
    };

    explicit NameEffectPainter(Inputs inputs);

    void paint(QPainter &canvas, const QSizeF &size);
    bool shouldRepaint(const NameEffectPainter &old) const;

    // The animation moment for these inputs: none draws the rest frame.
    std::optional<double> time() const;
    // Room the rest frame keeps around the view's box (left, top, right, bottom) for a view of `size`.
    static QMarginsF restMargins(NameEffect effect, bool full, bool showPlate, double em, const QSizeF &size);
    static void setImageSource(NameEffectImageSource *source);
    static NameEffectImageSource *imageSource();
    // The font size in logical pixels that lengths are multiples of.
    static double emOf(const QFont &font);

private:
    bool drawRestFrame(QPainter &canvas, const QSizeF &size, const QRectF &rect, double em);
    void runEffect(QPainter &canvas, const QTextLayout &text, const QRectF &rect, double em, std::optional<double> t);

    Inputs m_in;
};

// Draws one effect at moment t (none for the rest frame) over the laid-out white text.
struct NameEffectPaint {
    QPainter *canvas;
    const QTextLayout *text;
    QRectF rect;
    double em;
    std::optional<double> t;
    bool dark;
    bool full;
    double devicePixelRatio;
    QHash<QString, QVariant> *cache;

    // The glyphs filled by the paints, later over earlier, the whole at `opacity`.
    void glyphs(const std::vector<QBrush> &paints, double opacity = 1) const;
    // The same with a mask laid over the filled glyphs in destination-in mode (none for no mask).
    void maskedGlyphs(const std::vector<QBrush> &paints, const QBrush &mask, double opacity = 1) const;
    void drawText(QPainter &p) const;
    double w() const { return std::max(rect.width(), em); }
    QBrush horizontal(const std::vector<QColor> &colours, double span, bool mirror = true, double shift = 0) const;
    QBrush vertical(const std::vector<QColor> &colours, const std::vector<double> &stops = {}) const;
    QBrush radial(QPointF centre, QColor colour, double radius) const;
    QBrush band(QColor colour, double p) const;
    void star(QPointF centre, QColor colour, double radius, double turn = 0) const;
    void spark(QPointF centre, QColor core, QColor glow, double r) const;
    QColor pick(quint32 light, quint32 dark) const;
    bool ornament() const { return full && t.has_value(); }
};

void paintNameEffect(NameEffect effect, const NameEffectPaint &p, bool showPlate, std::optional<double> scrollOffset,
                     bool bloom);
double nameEffectEase(double x);
