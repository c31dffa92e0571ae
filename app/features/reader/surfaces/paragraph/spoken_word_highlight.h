#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QRectF>
#include <optional>

class QPainter;
class QVariantAnimation;

// The pill behind the word being spoken in one laid-out paragraph. It does not lay out text: its owner hands
// it the tight glyph boxes of the word (one per run the layout gives) at every paint, so the pill follows any
// relayout. A change of word slides the pill along a line and cross-fades it across lines over 170 ms; with
// animations disabled or the lite tier it jumps. The speech player's sentences and the reading surfaces'
// paragraphs paint through it.
class SpokenWordHighlight : public QObject
{
    Q_OBJECT
public:
    struct Drawn {
        QRectF rect;
        double opacity = 0;
        bool operator==(const Drawn &) const = default;
    };

    explicit SpokenWordHighlight(QObject *parent = nullptr);
    ~SpokenWordHighlight() override;

    // The pills of a word: from one font size above the baseline to 0.32 below it, 0.16 font sizes wider than
    // the glyphs on each side, one per visual line (boxes whose centres lie within half a pill merge).
    static QList<QRectF> pillsFor(const QList<QRectF> &glyphBoxes, double fontSize, double baselineShare);
    // b's vertical centre lies within half of a's height from a's.
    static bool sameLine(const QRectF &a, const QRectF &b);
    // The share of a line box above the baseline for a font (cached per font); 0.8 when it cannot be measured.
    static double baselineShareOf(const QFont &font);
    // Whether the lite tier or the platform's no-animation switch is on; false when neither is known.
    static bool effectsReduced();

    // A new word (offsets in the owner's text; a negative or empty range is none) and fill colour (an invalid
    // one paints nothing). Answers whether the owner must repaint.
    bool configure(int start, int end, const QColor &color);
    bool hasWord() const { return m_start >= 0 && m_end >= 0 && m_start != m_end; }
    int start() const { return m_start; }
    int end() const { return m_end; }
    // Transitions jump while set (e-ink, the platform's switch, the lite tier, tests).
    void setReduced(bool reduced) { m_reduced = reduced; }

    // What one paint draws for the word's current pills, in order; it becomes what the next transition starts
    // from. Empty `target` while a word is set means the layout has no boxes for it.
    QList<Drawn> frame(const QList<QRectF> &target);
    void paint(QPainter *painter, const QList<QRectF> &target);
    // The eased progress of the running transition (1 without one).
    double progress() const;
    // Tests move the transition by hand (a raw value from 0 to 1).
    void setRawProgressForTests(double raw);

signals:
    void repaintNeeded();

private:
    int m_start = -1;
    int m_end = -1;
    QColor m_color;
    bool m_reduced = false;
    bool m_configured = false;
    QVariantAnimation *m_animation = nullptr;
    std::optional<double> m_testRaw;
    QList<QRectF> m_from;
    double m_fromOpacity = 0;
    QList<QRectF> m_last;
    double m_lastOpacity = 0;
};
