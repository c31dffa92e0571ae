// Draws the demo covers of the onboarding scenes and of the welcome slide's drifting wall in the library's
// generated-cover style (the tone picked from the title, the thin gold frame, the cream serif title and the gold
// rule), so the demonstrations show books as the shelf would draw them. Every demo book is in the public domain. Usage: draw_onboarding_covers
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

// The twenty-four covers of the welcome slide's drifting wall, "00" to "23". The scenes ask for some of them
// too: "19" and "22" also appear on the notification slide's lock screen.
constexpr DemoBook kBooks[] = {
    {"00", "Pride and Prejudice", "Jane Austen"},
    {"01", "Moby-Dick", "Herman Melville"},
    {"02", "Little Women", "Louisa May Alcott"},
    {"03", "The Time Machine", "H. G. Wells"},
    {"04", "Treasure Island", "Robert Louis Stevenson"},
    {"05", "Jane Eyre", "Charlotte Brontë"},
    {"06", "The Scarlet Car", "Richard Harding Davis"},
    {"07", "Frankenstein", "Mary Shelley"},
    {"08", "A Life of William Shakespeare", "Sidney Lee"},
    {"09", "Tales from Shakespeare", "Charles and Mary Lamb"},
    {"10", "The Wind in the Willows", "Kenneth Grahame"},
    {"11", "Great Expectations", "Charles Dickens"},
    {"12", "The Secret Garden", "Frances Hodgson Burnett"},
    {"13", "Wuthering Heights", "Emily Brontë"},
    {"14", "Dracula", "Bram Stoker"},
    {"15", "Emma", "Jane Austen"},
    {"16", "The Jungle Book", "Rudyard Kipling"},
    {"17", "Middlemarch", "George Eliot"},
    {"18", "Around the World in Eighty Days", "Jules Verne"},
    {"19", "Ozma of Oz", "L. Frank Baum"},
    {"20", "The Count of Monte Cristo", "Alexandre Dumas"},
    {"21", "Anne of Green Gables", "L. M. Montgomery"},
    {"22", "Reynard the Fox", "Anonymous"},
    {"23", "The Odyssey", "Homer"},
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
