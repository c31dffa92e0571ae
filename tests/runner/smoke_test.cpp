// Starts the real program offscreen against temporary folders and checks what a user would notice.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(VELMORA_BIN_DIR "/velmora");

class SmokeTest : public ::testing::Test
{
protected:
    QProcessEnvironment environment(const QString &dataDir) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMORA_DATA_DIR", dataDir);
        env.insert("HOME", m_root.filePath("home"));
        env.insert("XDG_DATA_HOME", m_root.filePath("home/share"));
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        return env;
    }

    void SetUp() override
    {
        QDir(m_root.path()).mkpath("home");
        QDir(m_root.path()).mkpath("runtime");
        QFile::setPermissions(m_root.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Waits until the process has printed `fragment` on stderr (accumulated in `log`).
    static bool waitForLine(QProcess &process, QByteArray &log, const QByteArray &fragment, int timeoutMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!log.contains(fragment) && timer.elapsed() < timeoutMs) {
            process.waitForReadyRead(100);
            log += process.readAllStandardError();
            if (process.state() == QProcess::NotRunning) {
                log += process.readAllStandardError();
                break;
            }
        }
        return log.contains(fragment);
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(SmokeTest, StartsHandsOverLinksAndShutsDownCleanly)
{
    QProcess first;
    first.setProcessEnvironment(environment(m_root.filePath("data")));
    first.start(kProgram, {"--not-a-qt-option", QString::fromUtf8("b\xc3\xbc" "cher.epub")});
    QByteArray log;
    ASSERT_TRUE(waitForLine(first, log, "[startup]   resolved at: ")) << log.constData();
    EXPECT_TRUE(log.contains("[startup] first frame at ")) << log.constData();
    EXPECT_TRUE(log.contains("[startup]   phases: {firebase: ")) << log.constData();
    EXPECT_TRUE(log.contains("[main] DB init done")) << log.constData();
    EXPECT_TRUE(QFile::exists(m_root.filePath("data/quill_nest.sqlite")));
    EXPECT_TRUE(QFile::exists(m_root.filePath("home/share/applications/com.tarvik.velmora.desktop")));

    QProcess second;
    second.setProcessEnvironment(environment(m_root.filePath("data")));
    second.start(kProgram, {"quillnest://novel/abc?code=private"});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitForLine(first, log, "[AppLinks] link received: quillnest://novel")) << log.constData();
    EXPECT_FALSE(log.contains("private")) << "links are not logged whole";

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    log += first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << log.constData();
    EXPECT_TRUE(log.contains("[main] shutting down")) << log.constData();
}

TEST_F(SmokeTest, ADatabaseFileThatIsNotSqliteIsLoggedKeptAndTheUiStillStarts)
{
    QDir().mkpath(m_root.filePath("data"));
    QFile notSqlite(m_root.filePath("data/quill_nest.sqlite"));
    ASSERT_TRUE(notSqlite.open(QIODevice::WriteOnly));
    const QByteArray content("these are the user's bytes, not a database\n");
    notSqlite.write(content);
    notSqlite.close();

    QProcess process;
    process.setProcessEnvironment(environment(m_root.filePath("data")));
    process.start(kProgram, {});
    QByteArray log;
    ASSERT_TRUE(waitForLine(process, log, "[startup] first frame at ")) << log.constData();
    EXPECT_TRUE(log.contains("[main] DB init failed (continuing to runApp): ")) << log.constData();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_TRUE(notSqlite.open(QIODevice::ReadOnly));
    EXPECT_EQ(notSqlite.readAll(), content);
}

TEST_F(SmokeTest, UnwritableDataDirectoryEndsWithAClearMessage)
{
    QFile blocker(m_root.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess process;
    process.setProcessEnvironment(environment(m_root.filePath("blocker/data")));
    process.start(kProgram, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray log = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(log.contains("[main] cannot open the preference store, Velmora cannot start: ")) << log.constData();
}

TEST_F(SmokeTest, MissingApplicationLibraryIsOneLineAndExitCodeOne)
{
    const QString copy = m_root.filePath("velmora");
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    QProcess process;
    process.setProcessEnvironment(environment(m_root.filePath("data")));
    process.start(copy, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray log = process.readAllStandardError().trimmed();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(log.startsWith("velmora: the application library is missing: ")) << log.constData();
    EXPECT_EQ(log.count('\n'), 0) << log.constData();
}

TEST_F(SmokeTest, StaleLockFromACrashedCopyDoesNotBlockTheNextStart)
{
    QProcess crashed;
    crashed.setProcessEnvironment(environment(m_root.filePath("data")));
    crashed.start(kProgram, {});
    QByteArray log;
    ASSERT_TRUE(waitForLine(crashed, log, "[startup] first frame at "));
    crashed.kill(); // SIGKILL: no clean-up, the lock and socket stay behind
    crashed.waitForFinished(5000);

    QProcess next;
    next.setProcessEnvironment(environment(m_root.filePath("data")));
    next.start(kProgram, {});
    QByteArray nextLog;
    EXPECT_TRUE(waitForLine(next, nextLog, "[startup] first frame at ")) << nextLog.constData();
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(10000));
    EXPECT_EQ(next.exitCode(), 0);
}
