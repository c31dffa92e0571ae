/*
 * Checks how content coming from outside is turned into an action or a list of books to import.
 * Shared content goes through classifyShare, which answers with one action, while extractFirstUrl
 * and fromShareLink cover the steps that pull a link or fields out of raw input. Dropped paths are
 * split into accepted, skipped and refused, and dropNoticeText words the notice from that split.
 * The drop test works on real entries in a temporary directory, because the split is given
 * isExistingRegularFile as its check.
 */
#include "features/book_intake/domain/dropped_files.h"
#include "features/book_intake/domain/shared_content.h"
#include "features/books/data/local_book_importer.h"
#include "l10n/localizations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The fields are filled by position: url, text, file, id. The first three take the same kind of
// optional string, so a swapped argument would still compile and test another rule.
SharedContent text(const QString &t) { return SharedContent{std::nullopt, t, std::nullopt, std::nullopt}; }
SharedContent link(const QString &u) { return SharedContent{u, std::nullopt, std::nullopt, std::nullopt}; }

TEST(ClassifyShare, TakesTheFirstRuleThatApplies)
{
    struct Case {
        const char *name;
        SharedContent content;
        ShareAction action;
    };
    // The rows fix the precedence: a file decides first, even when its type is unsupported and a
    // link is present, then a link, then the text. Extensions match in any case and ahead of a
    // query, so Book.EPUB?dl=1 is a book. The Gutenberg host must match as a whole name, which
    // keeps notgutenberg.org an ordinary page. Text without a link becomes a search only after its
    // whitespace is collapsed, and not when it spans two lines, is one character, has sixteen
    // words or is all punctuation.
    const QList<Case> cases = {
        {"book file wins over a link", SharedContent{QStringLiteral("https://x.org/n"), std::nullopt, QStringLiteral("/d/a.EPUB"), std::nullopt},
         ShareBookFile{QStringLiteral("/d/a.EPUB")}},
        {"unsupported file is nothing, link or not", SharedContent{QStringLiteral("https://x.org/n"), std::nullopt, QStringLiteral("/d/a.png"), std::nullopt},
         ShareNothing{}},
        {"own link", link(QStringLiteral("quillnest://novel/abc")), ShareOwnLink{QUrl(QStringLiteral("quillnest://novel/abc"))}},
        {"book link", link(QStringLiteral("https://x.org/files/Book.EPUB?dl=1")), ShareBookDownload{QStringLiteral("https://x.org/files/Book.EPUB?dl=1")}},
        {"mp4 is no book link", link(QStringLiteral("https://x.org/v/clip.mp4")), ShareNovelPage{QStringLiteral("https://x.org/v/clip.mp4")}},
        {"gutenberg page", link(QStringLiteral("https://www.gutenberg.org/ebooks/84/")), ShareGutenbergBook{84}},
        {"gutenberg epub variant", link(QStringLiteral("https://gutenberg.org/ebooks/84.epub3.images")),
         ShareBookDownload{QStringLiteral("https://gutenberg.org/ebooks/84.epub3.images")}},
        {"look-alike host", link(QStringLiteral("https://notgutenberg.org/ebooks/84")), ShareNovelPage{QStringLiteral("https://notgutenberg.org/ebooks/84")}},
        {"link inside text", text(QStringLiteral("Read this: https://x.org/novel/1.")), ShareNovelPage{QStringLiteral("https://x.org/novel/1")}},
        {"title text", text(QStringLiteral("  The   Name of\tthe Wind ")), ShareSearch{QStringLiteral("The Name of the Wind")}},
        {"two lines", text(QStringLiteral("one\ntwo")), ShareNothing{}},
        {"one character", text(QStringLiteral("a")), ShareNothing{}},
        {"sixteen words", text(QStringLiteral("a b c d e f g h i j k l m n o p")), ShareNothing{}},
        {"punctuation only", text(QStringLiteral("?! ...")), ShareNothing{}},
        {"web link of another scheme falls to the text", SharedContent{QStringLiteral("mailto:someone"), QStringLiteral("Dune"), std::nullopt, std::nullopt},
         ShareSearch{QStringLiteral("Dune")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ShareAction action = classifyShare(c.content);
        // Comparing the kind names first makes a failure print which action came out; the equality
        // below would only report false.
        EXPECT_EQ(shareActionKindName(action), shareActionKindName(c.action));
        EXPECT_TRUE(action == c.action);
    }
}

TEST(ClassifyShare, LinksFoundInText)
{
    // The closing bracket stays because it pairs with the one inside the address; only the full
    // stop after it is cut.
    EXPECT_EQ(extractFirstUrl(QStringLiteral("see https://en.wikipedia.org/wiki/Dune_(novel).")),
              QStringLiteral("https://en.wikipedia.org/wiki/Dune_(novel)"));
    // Here the address is followed by two closing brackets but holds one opening one, so just the
    // last is dropped.
    EXPECT_EQ(extractFirstUrl(QStringLiteral("(see https://en.wikipedia.org/wiki/Dune_(novel))")),
              QStringLiteral("https://en.wikipedia.org/wiki/Dune_(novel)"));
    EXPECT_EQ(extractFirstUrl(QStringLiteral("«https://x.org/a»")), QStringLiteral("https://x.org/a"));
    // A scheme with no host after it counts as no link at all.
    EXPECT_EQ(extractFirstUrl(QStringLiteral("just https:// here")), std::nullopt);
    EXPECT_EQ(extractFirstUrl(QStringLiteral("no link")), std::nullopt);
}

TEST(SharedContent, ShareLinksKeysAndTextForm)
{
    // The address in u is percent-decoded, and t holds two encoded spaces, which count as no text
    // instead of blank text. The id takes over the dedup key.
    const auto fromLink = SharedContent::fromShareLink(QUrl(QStringLiteral("quillnest://share?u=https%3A%2F%2Fx.org%2Fa&t=%20%20&id=7")));
    ASSERT_TRUE(fromLink);
    EXPECT_EQ(fromLink->url, QStringLiteral("https://x.org/a"));
    EXPECT_EQ(fromLink->text, std::nullopt);
    EXPECT_EQ(fromLink->dedupKey(), QStringLiteral("id:7"));
    EXPECT_EQ(SharedContent::fromShareLink(QUrl(QStringLiteral("quillnest://novel?u=x"))), std::nullopt);
    // With nothing but a blank text the result is nullopt, so a caller doesn't receive an empty
    // SharedContent.
    EXPECT_EQ(SharedContent::fromShareLink(QUrl(QStringLiteral("quillnest://share?t=%20"))), std::nullopt);

    EXPECT_TRUE(SharedContent{}.isEmpty());
    // A blank file path still counts as content. The extra parentheses are needed because the
    // macro would otherwise split its argument at the commas inside the braces.
    EXPECT_FALSE((SharedContent{std::nullopt, std::nullopt, QStringLiteral("  "), std::nullopt}.isEmpty()));
    const SharedContent secret{std::nullopt, QStringLiteral("private words"), std::nullopt, std::nullopt};
    // Only the length of the text is printed, 7 + 1 + 5 = 13 characters, so the shared words stay
    // out of whatever prints this string.
    EXPECT_EQ(secret.toString(), QStringLiteral("SharedContent(url: null, text: 13 chars, file: null, id: null)"));
    // Without an id the key is built from the content: the text follows two line breaks, with
    // nothing before either since the other fields are unset.
    EXPECT_EQ(secret.dedupKey(), QStringLiteral("\n\nprivate words"));
}

TEST(DroppedFiles, SplitAndNotice)
{
    QTemporaryDir base;
    // A directory with a book's extension, to show that the name alone does not get a path
    // accepted.
    QDir(base.path()).mkpath(QStringLiteral("folder.epub"));
    const QString docx = base.filePath(QStringLiteral("Report.DOCX"));
    const QString png = base.filePath(QStringLiteral("cover.png"));
    for (const QString &path : {docx, png}) {
        QFile file(path);
        // Opening for writing creates the file with no content, so the split accepts a path by
        // name and kind, not by what is in it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const DroppedPaths split = splitDroppedPaths({docx, png, base.filePath(QStringLiteral("folder.epub")), QStringLiteral("C:\\b\\gone.epub")},
                                                 isExistingRegularFile);
    EXPECT_EQ(split.accepted, QStringList{docx});
    // Accepted entries keep their full path, skipped ones only the file name, in the order given.
    // The name is also cut at backslashes: C:\b\gone.epub becomes gone.epub.
    EXPECT_EQ(split.skipped, (QStringList{QStringLiteral("cover.png"), QStringLiteral("folder.epub"), QStringLiteral("gone.epub")}));

    const auto english = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    // The wording depends on which lists are filled: a singular count with the skipped name, no
    // count when nothing was accepted, and a plural count alone for three books.
    EXPECT_EQ(dropNoticeText(*english, DroppedPaths{{docx}, {QStringLiteral("cover.png")}}),
              QStringLiteral("Importing 1 book · skipped cover.png"));
    EXPECT_EQ(dropNoticeText(*english, DroppedPaths{{}, {QStringLiteral("cover.png")}}), QStringLiteral("Not a book file: cover.png"));
    EXPECT_EQ(dropNoticeText(*english, DroppedPaths{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {}}),
              QStringLiteral("Importing 3 books"));
    // A pipe or a device named like a book is never opened, and the notice names it as what it is.
    const QString pipe = base.filePath(QStringLiteral("pipe.epub"));
    // mkfifo takes bytes, hence encodeName. A blocking open of this pipe for reading would wait
    // for a writer and hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const DroppedPaths withPipe = splitDroppedPaths({docx, pipe}, isExistingRegularFile);
    EXPECT_EQ(withPipe.accepted, QStringList{docx});
    EXPECT_EQ(withPipe.refused, (QList<std::pair<QString, PathRefusal>>{{QStringLiteral("pipe.epub"), PathRefusal::pipe}}));
    EXPECT_EQ(dropNoticeText(*english, withPipe), QStringLiteral("Importing 1 book · Not imported: pipe.epub (a pipe)"));
    EXPECT_EQ(dropNoticeText(*english, DroppedPaths{{}, {}, {{QStringLiteral("pipe.epub"), PathRefusal::pipe}}}),
              QStringLiteral("Not imported: pipe.epub (a pipe)"));
    // Options and app links are left out; a leading dash makes -b.epub an option despite its
    // extension.
    EXPECT_EQ(bookFilesAmongArguments({QStringLiteral("-verbose"), QStringLiteral("/x/a.epub"), QStringLiteral("quillnest://novel/1"),
                                       QStringLiteral("-b.epub")}),
              QStringList{QStringLiteral("/x/a.epub")});
    // %C3%BC is the two-byte UTF-8 form of ü, %20 a space and %23 a #, which must not be taken as
    // the start of a fragment. The expected literal is split after \xbc because the c of "cher"
    // would otherwise be read as another hex digit.
    EXPECT_EQ(bookFilesAmongArguments({QStringLiteral("file:///x/b%C3%BCcher%20%231.epub"), QStringLiteral("file:///x/photo.png")}),
              QStringList{QString::fromUtf8("/x/b\xc3\xbc" "cher #1.epub")})
        << "a file's address is its path";
}

} // namespace
