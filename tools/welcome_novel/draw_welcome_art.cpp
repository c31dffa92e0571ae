// Draws the welcome novel's cover and pictures in the generated-cover style of the library (the tone, the thin
// gold frame, the cream italic serif and the gold rule), so they sit with the covers the app draws itself.
// Usage: draw_welcome_art <assets/welcome_novel folder>. Run by tools/welcome_novel/draw.sh; the PNGs are
// committed with this source.
#include "core/theme/interface_fonts.h"
#include "shared/components/generated_book_cover.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QColor kGold(0xD4, 0xA5, 0x74);
const QColor kCream(0xF1, 0xE7, 0xD6);
const QColor kNight(0x23, 0x32, 0x4A);

// The owl keeper: a round body, two ear tufts, large eyes and a lantern hanging from one wing.
void drawOwl(QPainter &p, QPointF centre, double s, bool withLantern)
{
    p.save();
    p.translate(centre);
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    if (withLantern) {
        QRadialGradient glow(QPointF(62, 38), 70);
        QColor warm = kGold;
        warm.setAlphaF(0.45);
        glow.setColorAt(0, warm);
        warm.setAlphaF(0);
        glow.setColorAt(1, warm);
        p.setBrush(glow);
        p.drawEllipse(QPointF(62, 38), 70, 70);
    }
    QColor body = kCream;
    body.setAlphaF(0.92);
    QPainterPath owl;
    owl.moveTo(-34, -40);
    owl.lineTo(-22, -62);
    owl.quadTo(0, -50, 22, -62);
    owl.lineTo(34, -40);
    owl.quadTo(48, 10, 26, 52);
    owl.quadTo(0, 66, -26, 52);
    owl.quadTo(-48, 10, -34, -40);
    p.setBrush(body);
    p.drawPath(owl);
    p.setBrush(kNight);
    for (double x : {-15.0, 15.0})
        p.drawEllipse(QPointF(x, -28), 12, 12);
    p.setBrush(kGold);
    for (double x : {-15.0, 15.0})
        p.drawEllipse(QPointF(x, -28), 5, 5);
    QPainterPath beak;
    beak.moveTo(-5, -15);
    beak.lineTo(5, -15);
    beak.lineTo(0, -5);
    beak.closeSubpath();
    p.drawPath(beak);
    QPen feather(kNight, 2);
    feather.setCapStyle(Qt::RoundCap);
    p.setPen(feather);
    for (int row = 0; row < 3; ++row)
        for (int i = -1; i <= 1; ++i)
            p.drawArc(QRectF(i * 14 - 6 - (row % 2) * 7, 6 + row * 12, 12, 8), 200 * 16, 140 * 16);
    if (withLantern) {
        p.setPen(QPen(kGold, 2));
        p.drawLine(QPointF(34, -6), QPointF(62, 14));
        p.setPen(QPen(kGold, 1.5));
        p.setBrush(QColor(0xFF, 0xE2, 0xB0));
        p.drawRoundedRect(QRectF(52, 20, 20, 30), 4, 4);
        p.setBrush(kGold);
        p.drawRect(QRectF(50, 16, 24, 5));
        p.drawRect(QRectF(50, 49, 24, 4));
    }
    p.restore();
}

bool save(const QImage &image, const QString &path)
{
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// The cover: the library's generated cover for the product name, with the owl keeper between the frame and
// the title. No words in any one language, since one cover serves all twelve.
QImage cover()
{
    const QSize size(390, 585);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    GeneratedBookCover painted;
    painted.setSize(size);
    painted.setTitle(QStringLiteral("Velmora"));
    painted.setAuthor(QStringLiteral("· · ·"));
    QPainter p(&image);
    painted.paint(&p);
    p.setRenderHint(QPainter::Antialiasing);
    drawOwl(p, QPointF(size.width() * 0.46, size.height() * 0.64), 1.25, true);
    return image;
}

// A wide picture for the first chapter: the owl on the highest shelf, shelves running into the dark.
QImage lanternPicture()
{
    const QSize size(900, 500);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), GeneratedBookCover::toneFor(QStringLiteral("Velmora")));
    QColor frame = kGold;
    frame.setAlphaF(0.55);
    p.setPen(QPen(frame, 1.5));
    p.drawRoundedRect(QRectF(14, 14, size.width() - 28, size.height() - 28), 6, 6);
    // Shelves in perspective, spines in muted tones.
    const QColor spines[] = {QColor(0x6B, 0x2A, 0x2A), QColor(0x2F, 0x4A, 0x3A), QColor(0x8A, 0x6A, 0x2E),
                             QColor(0x4A, 0x2D, 0x45), QColor(0x3D, 0x46, 0x50), QColor(0x24, 0x48, 0x4A)};
    for (int shelf = 0; shelf < 4; ++shelf) {
        const double y = 120 + shelf * 95;
        QColor board = kGold;
        board.setAlphaF(0.35);
        p.fillRect(QRectF(40, y, size.width() - 80, 4), board);
        double x = 48;
        int n = shelf * 7;
        while (x < size.width() - 60) {
            const double w = 14 + (n * 37 % 13);
            const double h = 50 + (n * 53 % 30);
            QColor c = spines[n % 6];
            c.setAlphaF(0.55 + 0.1 * (shelf % 2));
            p.fillRect(QRectF(x, y - h, w, h), c);
            x += w + 3;
            ++n;
        }
    }
    QRadialGradient dark(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() * 0.6);
    dark.setColorAt(0.3, QColor(0, 0, 0, 0));
    dark.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(image.rect(), dark);
    drawOwl(p, QPointF(size.width() * 0.5, 200), 1.6, true);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets/welcome_novel folder>\n", argv[0]);
        return 2;
    }
    loadInterfaceFonts();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("img"));
    const bool ok = save(cover(), out.filePath(QStringLiteral("cover.png")))
                    && save(lanternPicture(), out.filePath(QStringLiteral("img/lantern.png")));
    return ok ? 0 : 1;
}
