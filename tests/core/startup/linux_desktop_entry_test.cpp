/*
 * Runs LinuxDesktopEntry::ensure against a made-up Linux home and checks what it leaves on disk,
 * which programs it starts and what it logs. The fixture builds an Environment whose data paths
 * lie in a temporary directory and whose run callback records the command line instead of starting
 * anything. Tests call ensure(env(...)), then compare files with read() and commands with runs.
 * Since runs and the directory live as long as the fixture, a test that calls ensure twice sees
 * the effects of both calls.
 */
#include "support/run_task.h"
#include "core/desktop/linux_desktop_entry.h"
#include "core/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DesktopEntryTest : public ::testing::Test
{
protected:
    // Takes extra variables as a flat list of name, value, name, value; a last name without a
    // value is ignored. They go in after HOME, so a pair named HOME would replace it.
    LinuxDesktopEntry::Environment env(QStringList extraVars = {})
    {
        LinuxDesktopEntry::Environment e;
        e.variables = QProcessEnvironment();
        e.variables.insert("HOME", m_dir.filePath("home"));
        for (int i = 0; i + 1 < extraVars.size(); i += 2)
            e.variables.insert(extraVars[i], extraVars[i + 1]);
        e.executablePath = "/opt/velmora/velmora";
        e.iconSourcePath = m_dir.filePath("icon.png");
        e.systemDataDirs = {m_dir.filePath("usr-share")};
        // The returned string is the error text, and an empty one means success. With failPrograms
        // set, the command is still recorded before the failure is reported.
        e.run = [this](QString program, QStringList args) -> QCoro::Task<QString> {
            runs << program + " " + args.join(' ');
            co_return failPrograms ? QStringLiteral("exit code 1") : QString();
        };
        return e;
    }
    QString entryFile() const
    {
        return m_dir.filePath("home/.local/share/applications/com.tarvik.velmora.desktop");
    }
    // Gives empty bytes for a file that cannot be opened, so a missing file and an empty one look
    // the same to the caller.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void ensure(LinuxDesktopEntry::Environment e) { runTask(LinuxDesktopEntry::ensure(std::move(e))); }

    QTemporaryDir m_dir;
    QStringList runs;
    bool failPrograms = false;
};

} // namespace

TEST_F(DesktopEntryTest, WritesTheEntryOnceAndRegistersTheScheme)
{
    QFile icon(m_dir.filePath("icon.png"));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.write("PNGDATA");
    icon.close();

    ensure(env());
    // The comparison covers the whole file, so a reordered key or an extra line fails as well.
    EXPECT_EQ(read(entryFile()), QByteArray("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Velmora\n"
                                            "Comment=Read and listen to web novels and books\n"
                                            "Exec=\"/opt/velmora/velmora\" %u\n"
                                            "Icon=com.tarvik.velmora\n"
                                            "Terminal=false\n"
                                            "Categories=Office;Viewer;\n"
                                            "MimeType=x-scheme-handler/quillnest;\n"
                                            "StartupWMClass=com.tarvik.velmora\n"
                                            "X-Velmora-Generated=true\n"));
    EXPECT_EQ(read(m_dir.filePath("home/.local/share/icons/hicolor/256x256/apps/com.tarvik.velmora.png")), "PNGDATA");
    const QString entryDir = m_dir.filePath("home/.local/share/applications");
    // The order counts too: the scheme handler is set first, then the database of the entry's
    // directory is refreshed.
    EXPECT_EQ(runs, (QStringList{"xdg-mime default com.tarvik.velmora.desktop x-scheme-handler/quillnest",
                                 "update-desktop-database " + entryDir}));

    // Taken before the second run, so that a rewrite with identical content would also show,
    // through a newer time.
    const QDateTime written = QFileInfo(entryFile()).lastModified();
    runs.clear();
    ensure(env());
    EXPECT_TRUE(runs.isEmpty()) << "a second start runs no program";
    EXPECT_EQ(QFileInfo(entryFile()).lastModified(), written);
}

TEST_F(DesktopEntryTest, SkipsAndVariants)
{
    ensure(env({"SNAP", ""}));
    EXPECT_FALSE(QFile::exists(entryFile())) << "the variable's presence counts, even empty";
    ensure(env({"FLATPAK_ID", "x"}));
    EXPECT_FALSE(QFile::exists(entryFile()));

    // XDG_DATA_HOME wins over HOME; an AppImage names itself; without an icon asset the entry is still written.
    ensure(env({"XDG_DATA_HOME", m_dir.filePath("xdg"), "APPIMAGE", "/home/u/Velmora $1.AppImage"}));
    const QByteArray text = read(m_dir.filePath("xdg/applications/com.tarvik.velmora.desktop"));
    // The C++ literal holds one backslash: the path "Velmora $1.AppImage" has to appear in the
    // file as "Velmora \$1.AppImage", with the quotes keeping the space inside one argument.
    EXPECT_TRUE(text.contains("Exec=\"/home/u/Velmora \\$1.AppImage\" %u\n")) << text.constData();
    // This test never creates icon.png, so there is nothing to copy although the entry itself was
    // written.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("xdg/icons/hicolor/256x256/apps/com.tarvik.velmora.png")));
}

TEST_F(DesktopEntryTest, SystemPackageRemovesOnlyOurOwnUserEntry)
{
    QDir().mkpath(m_dir.filePath("usr-share/applications"));
    QFile system(m_dir.filePath("usr-share/applications/com.tarvik.velmora.desktop"));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    // The system entry stays empty: its presence under the right name is enough, and its content
    // plays no part.
    system.close();

    QDir().mkpath(QFileInfo(entryFile()).absolutePath());
    QFile own(entryFile());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Desktop Entry]\nX-Velmora-Generated=true\n");
    own.close();
    ensure(env());
    EXPECT_FALSE(QFile::exists(entryFile()));
    EXPECT_EQ(runs.size(), 1);

    // The previous ensure deleted this path, so opening it creates a new file, this time without
    // the generated marker.
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Desktop Entry]\nName=Mine\n");
    own.close();
    ensure(env());
    EXPECT_TRUE(QFile::exists(entryFile())) << "an entry without the marker is the user's";
}

TEST_F(DesktopEntryTest, FailuresEndInOneLogLine)
{
    failPrograms = true;
    LogCapture log;
    ensure(env());
    // The text after the program's name is what the run callback returned. A log line for any
    // further program would make the list longer and fail the test.
    EXPECT_EQ(log.lines(), QStringList{"[LinuxDesktopEntry] not registered: xdg-mime: exit code 1"});
}
