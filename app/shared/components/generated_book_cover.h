#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The first character of `text` as a reader sees it: a combined emoji or a letter with its marks stays whole.
QString firstGrapheme(const QString &text);

// The painted cloth-bound cover shown when a novel or book has no picture: a tone picked from the title's
// hash, a gold frame, the title in serif italic, the author in small capitals and a gold rule. Covers
// narrower than 72 show only the title's initial.
class GeneratedBookCover : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY authorChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
    Q_PROPERTY(bool eink READ eink WRITE setEink NOTIFY einkChanged)
    // The corner radius of the frame the cover sits in: the cloth is cut to it.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit GeneratedBookCover(QQuickItem *parent = nullptr);

    // The cover's tone for a title: FNV-1a (32 bits) over the UTF-16 units of the trimmed title, mod 8.
    static QColor toneFor(const QString &title);
    static int toneIndexFor(const QString &title);
    static quint32 titleHash(const QString &title);

    QString title() const { return m_title; }
    void setTitle(const QString &value);
    QString author() const { return m_author; }
    void setAuthor(const QString &value);
    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double value);
    bool eink() const { return m_eink; }
    void setEink(bool value);
    double radius() const { return m_radius; }
    void setRadius(double value);

    void paint(QPainter *painter) override;

    // The title layout the painter chose for a cover of width w and height h (exposed for tests): the font
    // size, the lines drawn and whether the last one was cut with an ellipsis.
    struct TitleLayout {
        double fontSize = 0;
        QStringList lines;
        bool elided = false;
    };
    static TitleLayout layoutTitle(const QString &title, double w, double h, double authorTop);
    static double authorTop(const QString &author, double w, double h, double bottomInset);

signals:
    void titleChanged();
    void authorChanged();
    void bottomInsetChanged();
    void einkChanged();
    void radiusChanged();

private:
    QString m_title;
    QString m_author;
    double m_bottomInset = 0;
    bool m_eink = false;
    double m_radius = 0;
};
