/*
 * Checks how a JSON object becomes a NovelPreview, and how that value then compares, hashes,
 * copies and prints. A field may be looked up under more than one key, null counts as missing, and
 * a value of the wrong type ends the read with an exception. The later tests build their values
 * through the same reading path, so they rely on the lookups checked before them.
 */
#include "core/network/json_read.h"
#include "features/add_novel/domain/novel_preview.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Malformed JSON gives a null document whose object is empty, so a typing mistake in a literal
// reads like "{}" and shows up as defaults, not as a parse error.
NovelPreview read(const char *json)
{
    return NovelPreview::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(NovelPreviewTest, EmptyObjectGivesDefaults)
{
    const NovelPreview p = read("{}");
    EXPECT_EQ(p.novelKey(), "");
    EXPECT_EQ(p.sourceUrl(), "");
    EXPECT_EQ(p.chapterCount(), 0);
    EXPECT_EQ(p.status(), "ongoing");
    EXPECT_TRUE(p.tags().isEmpty());
    // These fields are optional and stay without a value, unlike the plain ones above that fall
    // back to a default.
    EXPECT_FALSE(p.cdnCoverUrl() || p.synopsis() || p.variants() || p.defaultVariant() || p.aiEnabled() || p.unlockCount());
}

TEST(NovelPreviewTest, KeyLookupNullsAndConversions)
{
    // The snake case key wins when both are present, and a null under it passes the search on to
    // the next key.
    EXPECT_EQ(read(R"({"novel_key":"a","novelKey":"b"})").novelKey(), "a");
    EXPECT_EQ(read(R"({"novel_key":null,"novelKey":"b"})").novelKey(), "b");
    EXPECT_EQ(read(R"({"source_url":null,"sourceId":"s"})").sourceUrl(), "s");
    // An empty string does end the search: the second key is not tried, and the empty cover is
    // then read as no cover.
    EXPECT_FALSE(read(R"({"cdn_cover_url":"","cdnCoverUrl":"https://x/c.jpg"})").cdnCoverUrl());
    EXPECT_EQ(read(R"({"cdnCoverUrl":"https://x/c.jpg"})").cdnCoverUrl(), "https://x/c.jpg");
    // Fractions are cut off, not rounded, so 12.9 becomes 12.
    EXPECT_EQ(read(R"({"chapter_count":12.9})").chapterCount(), 12);
    EXPECT_EQ(read(R"({"status":null})").status(), "ongoing");
    EXPECT_TRUE(read(R"({"tags":null})").tags().isEmpty());
    // A number among the variants is turned into text, while a number among the tags fails the
    // read.
    EXPECT_EQ(read(R"({"variants":[2,"web"]})").variants(), (QStringList{"2", "web"}));
    // An empty list is a found value, so variantsList is not consulted.
    EXPECT_EQ(read(R"({"variants":[],"variantsList":["x"]})").variants(), QStringList());
    EXPECT_EQ(read(R"({"variantsList":["x"]})").variants(), QStringList{"x"});

    const NovelPreview flags = read(R"({"source_flags":{"ai_enabled":true,"unlock_count":3.7}})");
    EXPECT_EQ(flags.aiEnabled(), true);
    EXPECT_EQ(flags.unlockCount(), 3);
    const NovelPreview fallback = read(R"({"source_flags":null,"sourceFlags":{"ai_enabled":false}})");
    EXPECT_EQ(fallback.aiEnabled(), false);
    EXPECT_FALSE(fallback.unlockCount());
    // The flag counts inside the flags object alone; at the top level it is ignored.
    EXPECT_FALSE(read(R"({"ai_enabled":true})").aiEnabled());
}

TEST(NovelPreviewTest, WrongTypesFailTheWholeRead)
{
    // One bad element is enough: the tag list with a single number throws instead of dropping that
    // tag.
    for (const char *json : {R"({"chapter_count":"12"})", R"({"tags":["a",1]})", R"({"tags":"a"})", R"({"title":3})",
                             R"({"source_flags":[]})", R"({"source_flags":{"ai_enabled":1}})", R"({"variants":"web"})"})
        EXPECT_THROW(read(json), JsonTypeError) << json;
}

TEST(NovelPreviewTest, EqualityHashCopyAndText)
{
    const char *json = R"({"novel_key":"k","tags":["a","b"],"variants":["web"],"cdn_cover_url":"https://c/x"})";
    const NovelPreview a = read(json);
    const NovelPreview b = read(json);
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or a hash container could miss an entry it holds.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a.copyWith(5), a);
    EXPECT_NE(read(R"({"novel_key":"k","tags":["b","a"]})"), read(R"({"novel_key":"k","tags":["a","b"]})"));
    // An empty variants list and a missing one are different values.
    EXPECT_NE(read(R"({"variants":[]})"), read("{}"));

    // Passing an empty optional clears the cover, whereas leaving the argument out, as in the next
    // check, keeps it.
    EXPECT_FALSE(a.copyWith(std::nullopt, std::optional<QString>()).cdnCoverUrl());
    EXPECT_EQ(a.copyWith(9).cdnCoverUrl(), "https://c/x");
    EXPECT_EQ(a.copyWith(9).chapterCount(), 9);

    const QString text = a.toString();
    EXPECT_TRUE(text.startsWith("NovelPreview(novelKey: k, title: , ")) << text.toStdString();
    EXPECT_TRUE(text.contains("tags: [a, b], status: ongoing, variants: [web], defaultVariant: null")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("aiEnabled: null, unlockCount: null)")) << text.toStdString();

    // Escaped addresses hold "%2F"-like runs that must print as they are.
    const NovelPreview escaped = read(R"({"novel_key":"web:https%3A%2F%2Fex.org%2Fn%1","title":"100%10",)"
                                      R"("source_url":"https://ex.org/a%2Fb","status":"completed"})");
    // Runs such as %1 and %10 are place markers to QString::arg, so filling the text through
    // chained calls would replace parts of the values.
    const QString escapedText = escaped.toString();
    EXPECT_TRUE(escapedText.startsWith("NovelPreview(novelKey: web:https%3A%2F%2Fex.org%2Fn%1, title: 100%10, "))
        << escapedText.toStdString();
    EXPECT_TRUE(escapedText.contains("sourceUrl: https://ex.org/a%2Fb, cdnCoverUrl: null"))
        << escapedText.toStdString();
    EXPECT_TRUE(escapedText.contains("status: completed, variants: null")) << escapedText.toStdString();
}
