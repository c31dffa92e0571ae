// Reads the small books that real tools made from one source text (tools/make_crosscheck_books.sh: pandoc,
// ebook-convert, LibreOffice) through our readers. The hand-built fixtures pin each rule; these catch what
// real producers write that the fixtures don't.
#include "features/books/data/docx_parser.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/mobi_parser.h"
#include "features/books/data/pdf_parser.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kTitle = QStringLiteral("The Lantern Keeper");
const QString kWebLink = QStringLiteral("https://example.org/letter");
const QStringList kChapters{"The Harbour at Dusk", "A Storm from the North", "The Letter"};
// One phrase from each chapter, in chapter order, then the footnote's text.
const QStringList kChapterPhrases{"climbed the hundred steps", "the sea turned white", "Tomas read it twice"};
const QString kNotePhrase = QStringLiteral("burned whale oil");

struct CrossCheckCase
{
    const char *file;
    std::function<LocalImportResult(const QString &)> read;
    QStringList chapterSections;  // titles of the sections that hold the chapters, in order
    int pictures;                 // picture blocks in the text
};

void PrintTo(const CrossCheckCase &c, std::ostream *os)
{
    *os << c.file;
}

class CrossCheckBooks : public testing::TestWithParam<CrossCheckCase>
{
};

QString allText(const LocalImportResult &r)
{
    QStringList parts;
    for (const LocalImportSection &s : r.sections)
        for (const LocalImportBlock &b : s.blocks)
            if (b.text)
                parts.append(*b.text);
    return parts.join(u'\n');
}

}  // namespace

TEST_P(CrossCheckBooks, ReadsTitleAuthorChaptersTextPictureAndLinks)
{
    const CrossCheckCase &c = GetParam();
    const LocalImportResult r = c.read(QStringLiteral(VELMORA_BOOK_DATA_DIR "/") + QLatin1String(c.file));

    EXPECT_EQ(r.title, kTitle);
    EXPECT_EQ(r.author, QStringLiteral("Mira Olsen"));

    // The chapter phrases appear once each, in order; so does the footnote.
    const QString text = allText(r);
    qsizetype at = 0;
    for (const QString &phrase : kChapterPhrases) {
        const qsizetype found = text.indexOf(phrase, at);
        EXPECT_GE(found, at) << phrase.toStdString();
        EXPECT_EQ(text.count(phrase), 1) << phrase.toStdString();
        at = std::max(at, found);
    }
    EXPECT_EQ(text.count(kNotePhrase), 1);

    // Each chapter sits in its own section, under its heading.
    QStringList titled;
    for (const LocalImportSection &s : r.sections)
        if (kChapters.contains(s.title))
            titled.append(s.title);
    EXPECT_EQ(titled, c.chapterSections);
    for (const LocalImportSection &s : r.sections) {
        const qsizetype chapter = kChapters.indexOf(s.title);
        if (chapter < 0)
            continue;
        QString sectionText;
        for (const LocalImportBlock &b : s.blocks)
            sectionText += b.text.value_or(QString());
        EXPECT_TRUE(sectionText.contains(kChapterPhrases[chapter])) << s.title.toStdString();
    }

    // Every place a link or a table-of-contents entry leads to exists in the book.
    QSet<QString> anchors;
    int pictures = 0;
    QStringList webLinks, internalTargets;
    for (const LocalImportSection &s : r.sections) {
        for (const LocalImportBlock &b : s.blocks) {
            pictures += b.image ? 1 : 0;
            for (const LocalImportAnchor &a : b.anchors)
                anchors.insert(a.id);
            for (const LocalImportLink &l : b.links) {
                if (l.target.startsWith(QLatin1String("https:")))
                    webLinks.append(b.text->mid(l.start, l.end - l.start) + " -> " + l.target);
                else
                    internalTargets.append(l.target);
            }
        }
    }
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(webLinks, QStringList{kWebLink + " -> " + kWebLink});
    EXPECT_FALSE(internalTargets.isEmpty()) << "the footnote reference";
    for (const QString &target : internalTargets)
        EXPECT_TRUE(anchors.contains(target)) << target.toStdString();

    QStringList tocTitles;
    for (const LocalTocEntry &e : r.toc) {
        tocTitles.append(e.title);
        EXPECT_EQ(e.depth, 0);
        ASSERT_TRUE(e.target.has_value());
        EXPECT_TRUE(anchors.contains(*e.target)) << e.target->toStdString();
    }
    EXPECT_EQ(tocTitles, c.chapterSections);
}

INSTANTIATE_TEST_SUITE_P(
    RealTools, CrossCheckBooks,
    testing::Values(
        CrossCheckCase{"crosscheck.epub", [](const QString &p) { return parseEpubFile(p); }, kChapters, 1},
        CrossCheckCase{"crosscheck.docx", [](const QString &p) { return parseDocxFile(p, "Fallback", "Notes"); },
                       kChapters, 1},
        // ebook-convert's MOBI writes chapter headings as big bold text, not h1-h3, and its only table of
        // contents is the index, which the reader does not use: one untitled section by size, no entries.
        CrossCheckCase{"crosscheck.mobi", [](const QString &p) { return parseMobiFile(p, "Fallback"); }, {}, 1},
        // Page-based: the title page shares the first chapter's page; pictures are not imported.
        CrossCheckCase{"crosscheck.pdf", [](const QString &p) { return parsePdfFile(p, "Fallback"); }, kChapters,
                       0}),
    [](const testing::TestParamInfo<CrossCheckCase> &info) {
        return QString::fromLatin1(info.param.file).section(u'.', -1).toStdString();
    });
