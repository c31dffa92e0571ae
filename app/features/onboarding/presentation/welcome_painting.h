#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow under the welcome emblem's disc: a circle of `diameter` centred in the item, in `color`,
// blurred by a Gaussian of `sigma`. It is painted once into a texture of its own, so the frames of the emblem's
// loops only draw it again.
class SealShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY changed)
    Q_PROPERTY(double sigma READ sigma WRITE setSigma NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit SealShadow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    double diameter() const { return m_diameter; }
    void setDiameter(double d);
    double sigma() const { return m_sigma; }
    void setSigma(double s);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);

signals:
    void changed();

private:
    double m_diameter = 0;
    double m_sigma = 0;
    QColor m_color{0, 0, 0, 0x47};
};

// The welcome emblem's letter group: the product's initial in a gold gradient, the glint crossing it while the
// sweep is under way, the swash drawn up to its progress below it, and the group's blur while it drops in. Its
// implicit size is the group's (the letter's box with its side padding, the swash overlapping it by 20 units of
// a 250-unit emblem). It repaints only when what it shows changes: a sweep outside the crossing shows nothing new.
class SealMark : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // The emblem's side; the group is laid out on its 250-unit square.
    Q_PROPERTY(double emblemSize READ emblemSize WRITE setEmblemSize NOTIFY changed)
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY changed)
    Q_PROPERTY(QString letter READ letter WRITE setLetter NOTIFY changed)
    // The glint band's place from -1 (left) to 1 (right) while `glintShown`.
    Q_PROPERTY(bool glintShown READ glintShown WRITE setGlintShown NOTIFY changed)
    Q_PROPERTY(double glintX READ glintX WRITE setGlintX NOTIFY changed)
    Q_PROPERTY(double swash READ swash WRITE setSwash NOTIFY changed)
    // The group's Gaussian blur in pixels; 0 for a sharp group.
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
public:
    explicit SealMark(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    double emblemSize() const { return m_size; }
    void setEmblemSize(double s);
    QString family() const { return m_family; }
    void setFamily(const QString &f);
    QString letter() const { return m_letter; }
    void setLetter(const QString &l);
    bool glintShown() const { return m_glintShown; }
    void setGlintShown(bool v);
    double glintX() const { return m_glintX; }
    void setGlintX(double x);
    double swash() const { return m_swash; }
    void setSwash(double v);
    double blur() const { return m_blur; }
    void setBlur(double sigma);

signals:
    void changed();

private:
    QFont letterFont() const;
    double letterScale() const;
    void relayout();
    void paintGroup(QPainter *p) const;

    double m_size = 230;
    QString m_family;
    QString m_letter = QStringLiteral("V");
    bool m_glintShown = false;
    double m_glintX = -1;
    double m_swash = 1;
    double m_blur = 0;
    // The letter's box (with its side padding) and where its baseline starts, from the font's metrics.
    QSizeF m_letterBox;
    QPointF m_origin;
};

// The welcome slide's vignette over the drifting covers, in `color`: a radial fade centred above the middle
// (0.97, 0.78, 0.35 and 0.75 opaque from the centre out to 0.95 of the shorter side) under a vertical one
// (opaque at the top, clear from a tenth to four tenths of the height, then opaque again from about two thirds
// down). It hides the covers behind the emblem's centre, at the very top and where the texts stand. Painted once
// per size and colour, so a frame of the moving covers draws it as one picture.
class WelcomeVignette : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // From this share of its height down the vignette is the plain colour: a solid rectangle laid over that part
    // hides what lies beneath, so the software scene graph neither paints nor repaints the covers moving there.
    Q_PROPERTY(double solidFrom READ solidFrom CONSTANT)
public:
    static constexpr double kSolidFrom = 0.68;

    explicit WelcomeVignette(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    double solidFrom() const { return kSolidFrom; }

signals:
    void colorChanged();

private:
    QColor m_color;
};
