#include "host_arguments.h"

#include <gtest/gtest.h>

TEST(HostArguments, StrictUtf8KeepsPositionsAndDropsTheProgramName)
{
    const char *argv[] = {"/usr/bin/velmora", "a", "", "\xc3\xbc", "bad\xff\xfe", "quillnest://novel/x", nullptr};
    QStringList problems;
    const QStringList args = decodeArguments(6, argv, &problems);
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0], "a");
    EXPECT_EQ(args[1], "");
    EXPECT_EQ(args[2], QString::fromUtf8("\xc3\xbc"));
    EXPECT_EQ(args[2].toUtf8(), QByteArray("\xc3\xbc"));
    EXPECT_EQ(args[3], "") << "invalid UTF-8 becomes an empty argument in its place";
    EXPECT_EQ(args[4], "quillnest://novel/x");
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("argument 4"));
}

TEST(HostArguments, LinkToHandOverPrefersTheSchemeLink)
{
    EXPECT_EQ(linkToHandOver({"/books/a.epub", "QuillNest://rules?d=x"}), "QuillNest://rules?d=x");
    EXPECT_EQ(linkToHandOver({"/books/a.epub"}), "/books/a.epub");
    EXPECT_EQ(linkToHandOver({}), "");
}
