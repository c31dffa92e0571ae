// Draws the demo covers of the onboarding scenes in the library's generated-cover style (the tone picked from
// the title, the thin gold frame, the cream serif title and the gold rule), so the demonstrations show books
// as the shelf would draw them. Every demo book is in the public domain. Usage: draw_onboarding_covers
// <assets/onboarding/covers folder>. Run by tools/onboarding_covers/draw.sh; the WebP files are committed with
// this source.
#include "core/theme/interface_fonts.h"
#include "shared/components/generated_book_cover.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

struct DemoBook {
    const char *id;
    const char *title;
    const char *author;
};

// The ids the scenes ask for: "19" and "22" also appear on the notification slide's lock screen.
constexpr DemoBook kBooks[] = {
    {"06", "The Scarlet Car", "Richard Harding Davis"},
    {"08", "A Life of William Shakespeare", "Sidney Lee"},
    {"09", "Tales from Shakespeare", "Charles and Mary Lamb"},
    {"19", "Ozma of Oz", "L. Frank Baum"},
    {"22", "Reynard the Fox", "Anonymous"},
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets/onboarding/covers folder>\n", argv[0]);
        return 2;
    }
    loadInterfaceFonts();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Drawn at twice the largest size a scene shows (128 × 180 at a 288-high stage scaled up to 1.0).
    const QSize size(256, 384);
    for (const DemoBook &book : kBooks) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        GeneratedBookCover painted;
        painted.setSize(size);
        painted.setTitle(QString::fromUtf8(book.title));
        painted.setAuthor(QString::fromUtf8(book.author));
        QPainter p(&image);
        painted.paint(&p);
        p.end();
        const QString path = out.filePath(QString::fromLatin1(book.id) + QStringLiteral(".webp"));
        if (!image.save(path, "WEBP", 88)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(path));
    }
    return 0;
}
