/*
 * Pins down the text and list operations on replacement rules without a database or window. Rules
 * run over each line in list order, so one rule sees what the earlier ones made. JSON reading
 * drops unusable entries, and writing keeps a fixed form that reads back equal. The edit functions
 * leave the given list alone and hand back a new one, or no value when the edit is refused or
 * changes nothing.
 */
#include "features/glossary/domain/term_rule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The text goes through UTF-8, which the full-width stop in the removal cases needs; the
// description stays empty.
TermRule rule(const char *pattern, const char *replacement, bool enabled = true)
{
    return TermRule{QString::fromUtf8(pattern), QString::fromUtf8(replacement), enabled, {}};
}

} // namespace

TEST(TermRuleApply, ReplacesLiterallyInListOrderLineByLine)
{
    struct Case {
        const char *text;
        QList<TermRule> rules;
        const char *want;
    };
    // "Fan" becomes "Ye Fan" once and is not matched again inside its own result. In "aaa" the
    // disabled rule is passed over and "aa" matches from the left, leaving "ba". A pattern holding
    // a line break finds nothing, because rules see one line at a time.
    const Case cases[] = {
        {"concatenate Cat", {rule("cat", "dog")}, "condogenate Cat"},
        {"A", {rule("A", "B"), rule("B", "C")}, "C"},
        {"A", {rule("B", "C"), rule("A", "B")}, "B"},
        {"Fan met Fan", {rule("Fan", "Ye Fan")}, "Ye Fan met Ye Fan"},
        {"aaa", {rule("aaa", "b", false), rule("aa", "b")}, "ba"},
        {"x", {rule("", "y"), rule("x", "z", false)}, "x"},
        {"a\r\nb\r\n", {rule("b", "c")}, "a\r\nc\r\n"},
        {"a\nb", {rule("a\nb", "c")}, "a\nb"},
        {"", {rule("a", "b")}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(applyTermRulesTo(QString::fromUtf8(c.text), c.rules), QString::fromUtf8(c.want)) << c.text;
}

TEST(TermRuleApply, RemovalTidiesTheSpacingAndNeverEmptiesALine)
{
    const QList<TermRule> remove{rule("TERM", "")};
    struct Case {
        const char *text, *want;
    };
    // A removed word takes one neighbouring space along: "Hello TERM world" would otherwise keep
    // two. A line that would end up empty stays as it was, so "TERM TERM" survives while the line
    // after it is tidied.
    const Case cases[] = {
        {"Hello TERM world", "Hello world"},
        {"Hello TERM, world", "Hello, world"},
        {"Hello TERM。", "Hello。"},
        {"TERM world", "world"},
        {"Hello TERM", "Hello"},
        {"HelloTERM world", "Hello world"},
        {"a TERMTERM b", "a b"},
        {"(TERM) x", "() x"},
        {"TERM", "TERM"},
        {"TERM TERM\nsay TERM now\n   \n", "TERM TERM\nsay now\n   \n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(applyTermRulesTo(QString::fromUtf8(c.text), remove), QString::fromUtf8(c.want)) << c.text;
    // Only spaces would remain here, which counts as empty, so the line comes back with its outer
    // spaces.
    EXPECT_EQ(applyTermRulesTo(" x ", {rule("x", "")}), QStringLiteral(" x "));
    // A blank line takes what the rules made of it.
    EXPECT_EQ(applyTermRulesTo("  ", {rule(" ", "x")}), QStringLiteral("xx"));
}

TEST(TermRuleJson, ReadsValidEntriesAndWritesTheStoredForm)
{
    EXPECT_TRUE(TermRule::decodeList("").isEmpty());
    EXPECT_TRUE(TermRule::decodeList("{}").isEmpty());
    EXPECT_TRUE(TermRule::decodeList("not json").isEmpty());
    EXPECT_TRUE(TermRule::decodeList("[3,{}]").isEmpty());
    // Two of the five entries survive. An empty pattern, a missing replacement and a numeric one
    // are dropped; an empty replacement is valid and means removal, and a non-boolean "enabled"
    // reads as true.
    const QList<TermRule> read = TermRule::decodeList(QStringLiteral(
        R"([{"pattern":"a","replacement":"b","enabled":"yes"},{"pattern":"","replacement":"x"},)"
        R"({"pattern":"c"},{"pattern":"d","replacement":3},{"pattern":"e","replacement":"","enabled":false,)"
        R"("description":"  two\nlines  "}])"));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], (TermRule{"a", "b", true, {}}));
    EXPECT_EQ(read[1], (TermRule{"e", "", false, "two lines"}));
    EXPECT_EQ(read[1].toJsonText(), QStringLiteral(R"({"pattern":"e","replacement":"","enabled":false,"description":"two lines"})"));
    EXPECT_EQ(TermRule::encodeList({rule("p\"", "r")}), QStringLiteral(R"([{"pattern":"p\"","replacement":"r","enabled":true}])"));
    EXPECT_EQ(TermRule::decodeList(TermRule::encodeList(read)), read);
    // QJsonObject sorts its keys, which is why the stored text above, with the pattern first, is
    // compared as a string.
    EXPECT_EQ(rule("a", "b").toJson().toObject().keys(), (QStringList{"enabled", "pattern", "replacement"}));

    EXPECT_EQ(sanitizeRuleDescription(QString(130, u'd')), QString(120, u'd'));
    // The cut to 120 comes before the trim: 119 letters and one space are left, then the space
    // goes.
    EXPECT_EQ(sanitizeRuleDescription(QString(119, u'd') + QStringLiteral("  x")), QString(119, u'd'));
    EXPECT_EQ(sanitizeRuleDescription(QStringLiteral(" a\r\nb ")), QStringLiteral("a  b"));
    EXPECT_EQ(sanitizeRuleDescription(QJsonValue(5)), QString());
}

TEST(TermRuleSelection, FindsByPatternThenReplacementThenOneContainedReplacement)
{
    // The first replacement is stored with a trailing space and must still match the selection "Ye
    // Fan".
    const QList<TermRule> rules{rule("Fan", "Ye Fan "), rule("Off", "x", false), rule("q", "said")};
    EXPECT_EQ(findTermRuleForSelection(rules, "   "), -1);
    EXPECT_EQ(findTermRuleForSelection(rules, " Off "), 1); // disabled rules count by pattern
    EXPECT_EQ(findTermRuleForSelection(rules, "Ye Fan"), 0);
    EXPECT_EQ(findTermRuleForSelection(rules, "Ye Fan laughed"), 0);
    EXPECT_EQ(findTermRuleForSelection(rules, "Ye Fan said"), -1); // two replacements occur: ambiguous
    EXPECT_EQ(findTermRuleForSelection({rule("k", "s")}, "yes"), -1); // one unit never qualifies
}

TEST(TermRuleEdits, GuardsAndMerges)
{
    const TermRule a = rule("A", "1"), b = rule("B", "2"), c = rule("C", "3"), b2 = rule("B", "22"), d = rule("D", "4");
    const QList<TermRule> abc{a, b, c};
    // An incoming rule displaces the old one with its pattern and goes to the end, so B leaves
    // index 1. Of the two D rules the first wins.
    EXPECT_EQ(TermRuleEdits::addAll(abc, {b2, d, rule("D", "dup"), rule("", "x")}), (QList<TermRule>{a, c, b2, d}));
    EXPECT_FALSE(TermRuleEdits::addAll(abc, {rule("", "x")}));
    EXPECT_EQ(TermRuleEdits::add(abc, a)->size(), 4); // the same pattern twice is allowed
    EXPECT_FALSE(TermRuleEdits::add(abc, rule("", "x")));
    EXPECT_EQ(TermRuleEdits::distinct({a, b, rule("A", "other"), rule("", "x")}), (QList<TermRule>{a, b}));
    // The target index counts after the rule is taken out: A leaves {B, C} and goes in at 2.
    EXPECT_EQ(TermRuleEdits::reorder(abc, 0, 2), (QList<TermRule>{b, c, a}));
    EXPECT_EQ(TermRuleEdits::reorder(abc, 2, 0), (QList<TermRule>{c, a, b}));
    EXPECT_FALSE(TermRuleEdits::reorder(abc, 1, 1));
    EXPECT_FALSE(TermRuleEdits::update(abc, -1, d));
    EXPECT_FALSE(TermRuleEdits::update(abc, 3, d));
    EXPECT_FALSE(TermRuleEdits::update(abc, 0, rule("", "x")));
    EXPECT_FALSE(TermRuleEdits::remove(abc, 3));
    EXPECT_FALSE(TermRuleEdits::toggle(abc, 0, true));
    EXPECT_EQ(TermRuleEdits::toggle(abc, 0, false)->at(0), a.copyWith(false));
}
