#include "host_arguments.h"
#include "render_loop.h"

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

TEST(HostArguments, LinksToHandOverPreferTheSchemeLinkAlone)
{
    EXPECT_EQ(linksToHandOver({"/books/a.epub", "QuillNest://rules?d=x"}, "/home/u"), QStringList{"QuillNest://rules?d=x"});
    EXPECT_EQ(linksToHandOver({}, "/home/u"), QStringList());
    EXPECT_EQ(linksToHandOver({"--verbose"}, "/home/u"), QStringList());
}

// A file named by a second start reaches the running copy as a file address, a relative path taken from the
// second start's own folder; every file named does, in order.
TEST(HostArguments, LinksToHandOverMakePathsFileAddresses)
{
    const struct {
        QStringList arguments;
        const char *handed;
    } cases[] = {
        {{"book.epub"}, "file:///home/u/shelf/book.epub"},
        {{"-v", "../b\xc3\xbc" "cher #1.epub"}, "file:///home/u/b%C3%BCcher%20%231.epub"},
        {{"./a/./b/../c.pdf"}, "file:///home/u/shelf/a/c.pdf"},
        {{"/books/a.epub"}, "file:///books/a.epub"},
        {{"file:///books/a%20b.epub"}, "file:///books/a%20b.epub"},
        {{"https://example.org/a.epub"}, "https://example.org/a.epub"},
        {{"a.epub", "-v", "/books/b.pdf", "c.cbz"}, "file:///home/u/shelf/a.epub file:///books/b.pdf file:///home/u/shelf/c.cbz"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linksToHandOver(c.arguments, "/home/u/shelf").join(' '), QString::fromUtf8(c.handed)) << c.arguments.join(' ').toStdString();
}

// Where the OpenGL renderer is a software rasteriser, the host picks the basic render loop.
TEST(RenderLoop, SoftwareRasterisersAreToldFromGpus)
{
    const struct {
        const char *renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navy_flounder, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSoftwareRasteriser(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

namespace {

// Puts a variable back as a test found it: unset if it was.
void restoreEnvironment(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

// The atlas size the host keeps to under a software rasteriser, and a size the user named kept as named.
TEST(RenderLoop, ImageAtlasIsKeptSmallUnlessASizeIsNamed)
{
    const QByteArray width = qgetenv("QSG_ATLAS_WIDTH"), height = qgetenv("QSG_ATLAS_HEIGHT");
    qunsetenv("QSG_ATLAS_WIDTH");
    qputenv("QSG_ATLAS_HEIGHT", "4096");
    limitImageAtlas();
    EXPECT_EQ(qgetenv("QSG_ATLAS_WIDTH"), "1024");
    EXPECT_EQ(qgetenv("QSG_ATLAS_HEIGHT"), "4096") << "named by the user";
    qunsetenv("QSG_ATLAS_HEIGHT");
    limitImageAtlas();
    EXPECT_EQ(qgetenv("QSG_ATLAS_HEIGHT"), "512");
    restoreEnvironment("QSG_ATLAS_WIDTH", width);
    restoreEnvironment("QSG_ATLAS_HEIGHT", height);
}

// Under a software rasteriser Qt Quick draws without a depth buffer and an update request is delivered without
// the platform's wait; a value the user named stays as named.
TEST(RenderLoop, SoftwareDrawingSettingsAreSetUnlessTheUserNamedThem)
{
    struct Setting {
        const char *name;
        void (*set)();
        QByteArray given;
        QByteArray named;
    };
    const Setting settings[] = {{"QSG_NO_DEPTH_BUFFER", leaveOutDepthBuffer, "1", "yes"},
                                {"QT_QPA_UPDATE_IDLE_TIME", deliverUpdatesAtOnce, "0", "16"}};
    for (const Setting &setting : settings) {
        const QByteArray before = qgetenv(setting.name);
        qunsetenv(setting.name);
        setting.set();
        EXPECT_EQ(qgetenv(setting.name), setting.given) << setting.name;
        qputenv(setting.name, setting.named);
        setting.set();
        EXPECT_EQ(qgetenv(setting.name), setting.named) << setting.name << " named by the user";
        restoreEnvironment(setting.name, before);
    }
}
