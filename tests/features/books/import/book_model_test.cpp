/*
 * Pins down how the book model displays, parses, compares and hashes its data, and the exact
 * strings bookTextRev returns. JSON literals pass through json() into the fromJson factories,
 * while display cases go through bookWith() and are also copied into a UserBookLocal row, so the
 * model and the row helpers must give the same text. The tests share no state and can run in any
 * order.
 */
#include "core/database/tables/generated/user_books_table.h"
#include "features/books/data/book_fingerprint.h"
#include "features/books/domain/book.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that does not parse, or whose top level is not an object, yields an empty object instead of
// an error, so a typo in a literal surfaces as default values in the parsed book.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

Book bookWith(std::optional<QString> customTitle, QString title, std::optional<QString> customAuthor,
              std::optional<QString> author)
{
    Book b;
    b.bookKey = "k";
    b.title = title;
    b.customTitle = customTitle;
    b.customAuthor = customAuthor;
    b.author = author;
    return b;
}

} // namespace

TEST(BookModel, DisplayRulesForRecordsAndRows)
{
    struct Case
    {
        std::optional<QString> customTitle;
        QString title;
        std::optional<QString> customAuthor;
        std::optional<QString> author;
        QString shownTitle, shownAuthor;
    };
    // A custom value wins only if something is left after trimming: "   " falls back to
    // "Imported", "  Mine  " shows as "Mine". The fallback title keeps its spaces, but the
    // fallback author is trimmed.
    const Case cases[] = {
        {QString("   "), "Imported", std::nullopt, QString("  Ann  "), "Imported", "Ann"},
        {QString("  Mine  "), "Imported", QString("  Me "), QString("Ann"), "Mine", "Me"},
        {std::nullopt, "  Spaced  ", QString("   "), std::nullopt, "  Spaced  ", ""},
        {std::nullopt, "T", std::nullopt, std::nullopt, "T", ""},
    };
    for (const Case &c : cases) {
        const Book b = bookWith(c.customTitle, c.title, c.customAuthor, c.author);
        EXPECT_EQ(b.displayTitle(), c.shownTitle);
        EXPECT_EQ(b.displayAuthor(), c.shownAuthor);
        UserBookLocal row;
        row.title = c.title;
        row.customTitle = c.customTitle;
        row.customAuthor = c.customAuthor;
        row.author = c.author;
        EXPECT_EQ(BookRowDisplay::displayTitle(row), c.shownTitle);
        EXPECT_EQ(BookRowDisplay::displayAuthor(row), c.shownAuthor);
    }
    Book b;
    EXPECT_EQ(b.displaySynopsis(), "");
    b.customSynopsis = "  A tale. ";
    EXPECT_EQ(b.displaySynopsis(), "A tale.");
}

TEST(BookModel, FromJsonKeysDefaultsAndErrors)
{
    // The JSON below has no creation date, so createdAt falls back to the current time and can
    // only be checked against a lower bound.
    const QDateTime before = QDateTime::currentDateTime();
    // Fractions are cut, not rounded (12.7 gives 12), and a number as last_read_at becomes null
    // without an error.
    const Book b = Book::fromJson(json(R"({"id": "from-id", "title": "T", "section_count": 12.7,
                                           "last_read_at": 5, "coverUrl": "http://c"})"));
    EXPECT_EQ(b.bookKey, "from-id");
    EXPECT_EQ(b.source, "server");
    EXPECT_EQ(b.format, "epub");
    EXPECT_EQ(b.sectionCount, 12);
    EXPECT_EQ(b.coverUrl, QString("http://c"));
    EXPECT_FALSE(b.lastReadAt.has_value());
    EXPECT_FALSE(b.author.has_value());
    EXPECT_GE(b.createdAt, before);

    // A null book_key counts as absent, and bookId then takes precedence over id.
    const Book k = Book::fromJson(json(R"({"bookId": "b", "id": "i", "book_key": null, "source": "local",
                                           "created_at": "2024-03-01T10:20:30.500", "lastReadAt": "2024-03-02T00:00:00"})"));
    EXPECT_EQ(k.bookKey, "b");
    EXPECT_EQ(k.source, "local");
    EXPECT_EQ(k.createdAt, QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 500)));
    ASSERT_TRUE(k.lastReadAt.has_value());

    // FAIL() returns from the test instead of throwing, so the catch cannot hide a missing
    // exception.
    try {
        Book::fromJson(json(R"({"title": 5})"));
        FAIL() << "a number as title must fail";
    } catch (const BookJsonError &e) {
        EXPECT_EQ(e.kind, BookJsonError::TypeError);
    }
    // Here the type is right but the text is unreadable, hence FormatError and not TypeError.
    try {
        Book::fromJson(json(R"({"created_at": "yesterday"})"));
        FAIL() << "a date that is not ISO-8601 must fail";
    } catch (const BookJsonError &e) {
        EXPECT_EQ(e.kind, BookJsonError::FormatError);
    }
}

TEST(BookModel, DetailAndSections)
{
    const BookDetail d = BookDetail::fromJson(json(R"({"book_key": "k", "title": "T", "sections": [
        {"idx": 0, "title": "   ", "word_count": 3.9}, {"idx": 1.2, "title": "Two", "wordCount": 7}, {}]})"));
    // Must be fatal, because the indexing below would run out of range on a shorter list.
    ASSERT_EQ(d.sections.size(), 3);
    EXPECT_FALSE(d.sections[0].title.has_value());
    // A blank title is stored as null, and the label counts from one: idx 0 gives "Section 1".
    EXPECT_EQ(d.sections[0].displayTitle(), "Section 1");
    EXPECT_EQ(d.sections[0].wordCount, 3);
    EXPECT_EQ(d.sections[1].idx, 1);
    EXPECT_EQ(d.sections[1].displayTitle(), "Two");
    EXPECT_EQ(d.sections[1].wordCount, 7);
    EXPECT_EQ(d.sections[2], BookSectionMeta());
    EXPECT_TRUE(BookDetail::fromJson(json(R"({"sections": null})")).sections.isEmpty());
}

TEST(BookModel, ComicFormatsAndValueSemantics)
{
    for (const char *f : {"cbz", "cbt", "cbr"})
        EXPECT_TRUE(isComicFormat(f)) << f;
    for (const char *f : {"CBZ", "epub", "m4b", ""})
        EXPECT_FALSE(isComicFormat(f)) << f;

    Book a;
    a.bookKey = "k";
    a.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    a.customTags = QStringList{"x", "y"};
    Book b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Same tags in another order make a different book.
    b.customTags = QStringList{"y", "x"};
    EXPECT_NE(a, b);
    // Resets b so that readingStatusAt is the only difference.
    b = a;
    b.readingStatusAt = a.createdAt;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_TRUE(a.toString().contains("customTags: [x, y]"));
    EXPECT_TRUE(a.toString().contains("readingStatus: null"));
}

TEST(BookFingerprint, TextRevisionWorkedValues)
{
    using Sections = QList<std::optional<QString>>;
    EXPECT_EQ(bookTextRev(Sections{}), "a0a0df8052133fc3");
    EXPECT_EQ(bookTextRev(Sections{QString("abc")}), "928f40c2bb70d26f");
    // A null section still counts: adding one after "abc" changes the result.
    EXPECT_EQ(bookTextRev(Sections{QString("abc"), std::nullopt}), "575dac01facd03fe");
    EXPECT_EQ(bookTextRev(Sections{QString("")}), "13c9271b1cc99dcf");
    // Bytes, not characters: "é" is two UTF-8 bytes.
    EXPECT_EQ(bookTextRev(Sections{QString::fromUtf8("é")}), "989a23d7a3b6854e");
}
