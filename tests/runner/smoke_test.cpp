// Starts the real program against temporary folders, on the test's own platform (offscreen unless the run names
// another), and checks what a user would notice.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include "support/wait_until.h"

namespace {

const QString kProgram = QStringLiteral(VELMORA_BIN_DIR "/velmora");

struct Driven;

class SmokeTest : public ::testing::Test
{
protected:
    // Through the automation channel: the onboarding skipped, then the welcome novel open at `chapter`.
    static bool openWelcomeChapter(Driven &run, int chapter);

    QProcessEnvironment environment(const QString &dataDir) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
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

    // Waits until the process has printed `fragment` on stderr (accumulated in `log`). The limit only ends a hang:
    // a start shares two cores with three other test programs in CI.
    static bool waitForLine(QProcess &process, QByteArray &log, const QByteArray &fragment, int timeoutMs = 60000)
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

    // Starts the program, waits for its start-up report, stops it, and answers everything it printed.
    QByteArray startUntilReported(const QString &dataDir)
    {
        QProcess process;
        process.setProcessEnvironment(environment(dataDir));
        process.start(kProgram, {});
        QByteArray log;
        const bool reported = waitForLine(process, log, "[startup]   resolved at: ");
        process.terminate();
        process.waitForFinished(10000);
        log += process.readAllStandardError();
        EXPECT_TRUE(reported) << log.constData();
        return log;
    }

    QTemporaryDir m_root;
};

// The text after `prefix` on the line that starts with it.
QString lineAfter(const QByteArray &log, const QString &prefix)
{
    for (const QString &line : QString::fromUtf8(log).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

// "{firebase: 19, prefs: 2}" or "remote_config=19ms, api_pool=22ms" as label and milliseconds, in order.
QList<QPair<QString, int>> entries(const QString &text, const QString &pattern)
{
    QList<QPair<QString, int>> out;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(1), m.captured(2).toInt()});
    }
    return out;
}

QStringList labels(const QList<QPair<QString, int>> &list)
{
    QStringList out;
    for (const auto &entry : list)
        out.append(entry.first);
    return out;
}

// An X server of the test's own, which the test may take away as a logout or a lost display does.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        // A server that named its display is asked once to answer a client before it is used: where servers come
        // and go all the time (tests in parallel), one that was ending on the same number can take the new one's
        // socket with it. Such a server is let go and another one started.
        for (int attempt = 0; attempt < 3 && m_name.isEmpty(); ++attempt) {
            start();
            if (!m_name.isEmpty() && !xdotool({QStringLiteral("getdisplaygeometry")})) {
                end();
                m_name.clear();
            }
        }
    }
    ~OwnDisplay() { end(); }
    QString name() const { return m_name; }
    void end()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    // xdotool against this display: true when it ran and succeeded.
    bool xdotool(const QStringList &arguments, QByteArray *out = nullptr) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_name);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000))
            return false;
        if (out)
            *out = tool.readAllStandardOutput();
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private:
    void start()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        QElapsedTimer timer;
        timer.start();
        while (!number.contains('\n') && timer.elapsed() < 30000 && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }

    QProcess m_server;
    QString m_name;
};

// One value of the program's database, read as the next start would read it.
QString storedValue(const QString &databasePath, const char *sql)
{
    sqlite3 *db = nullptr;
    QString out;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// How many book files the kept-imports file beside the database lists for the next start.
int keptCount(const QString &dataDir)
{
    QFile file(dataDir + QStringLiteral("/import_queue_kept.json"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("files")).toArray().size());
}

} // namespace

// The order of the start-up as the running program reports it: its phases, the steps it resolved and the
// lines its steps wrote.
TEST_F(SmokeTest, StartUpReportsItsPhasesAndStepsInTheirOrder)
{
    const QByteArray log = startUntilReported(m_root.filePath("data"));
    const QString phasesText = lineAfter(log, "[startup]   phases: ");
    const auto phases = entries(phasesText, R"((\w+): (\d+))");
    ASSERT_EQ(labels(phases), (QStringList{"firebase", "prefs", "network", "data", "resume"})) << log.constData();
    EXPECT_TRUE(phasesText.startsWith('{') && phasesText.endsWith('}')) << phasesText.toStdString();
    // Where each mark fell, counted from the start.
    QHash<QString, int> markAt;
    int elapsed = 0;
    for (const auto &[label, ms] : phases)
        markAt.insert(label, elapsed += ms);
    const int total = lineAfter(log, "[startup] first frame at ").chopped(2).toInt();
    EXPECT_GE(total, elapsed);

    const auto resolved = entries(lineAfter(log, "[startup]   resolved at: "), R"((\w+)=(\d+)ms)");
    QStringList steps = labels(resolved);
    // A fresh store has no e-ink setting, so the detection ran.
    EXPECT_EQ(QSet<QString>(steps.begin(), steps.end()),
              (QSet<QString>{"remote_config", "shared_prefs", "database", "storage_roots", "supabase", "api_override",
                             "package_info", "shared_intent", "eink_detect", "api_pool", "custom_font"}))
        << log.constData();
    QHash<QString, int> doneAt;
    for (int i = 0; i < resolved.size(); ++i) {
        doneAt.insert(resolved[i].first, resolved[i].second);
        if (i > 0) {
            EXPECT_LE(resolved[i - 1].second, resolved[i].second) << "sorted by time";
        }
    }
    // The pool is built only after configuration, address override, store and e-ink detection are in.
    for (const char *before : {"remote_config", "api_override", "shared_prefs", "eink_detect"})
        EXPECT_LT(steps.indexOf(before), steps.indexOf("api_pool")) << before;
    EXPECT_LE(doneAt["eink_detect"], markAt["prefs"]);
    EXPECT_LE(doneAt["api_pool"], markAt["network"]);
    // The reader's font needs the storage and the database, and the data phase ends once it is in.
    for (const char *awaited : {"storage_roots", "database", "supabase", "custom_font"})
        EXPECT_LE(doneAt[awaited], markAt["data"]) << awaited;
    EXPECT_GE(doneAt["custom_font"], doneAt["database"]);
    for (const char *awaited : {"package_info", "shared_intent"})
        EXPECT_LE(doneAt[awaited], markAt["resume"]) << awaited;

    // The network steps' own lines, in the order they ran, all before the first frame.
    const auto at = [&](const QByteArray &fragment) { return log.indexOf(fragment); };
    EXPECT_GE(at("[RemoteConfigManager] Init failed, using defaults: "), 0) << log.constData();
    EXPECT_LT(at("[RemoteConfigManager] Init failed"), at("[ApiServerPool] 3 server(s), picked "));
    EXPECT_LT(at("[ApiServerPool] "), at("[DioClient] base URL = "));
    EXPECT_LT(at("[DioClient] base URL = "), at("[startup] first frame at "));
    EXPECT_LT(at("[main] DB init done"), at("[startup] first frame at "));
    // The window set-up starts before the parallel steps, right after the media engine is named.
    EXPECT_GE(at("[DesktopWindow] set up ("), 0) << log.constData();
    EXPECT_LT(at("[DesktopWindow] set up ("), at("[RemoteConfigManager] Init failed"));

    // Once the store holds an e-ink setting (even off), the next start asks no detector.
    {
        QSettings prefs(m_root.filePath("data/preferences.ini"), QSettings::IniFormat);
        prefs.setValue("app_eink_mode", "b:false");
    }
    const QByteArray again = startUntilReported(m_root.filePath("data"));
    const QStringList againSteps = labels(entries(lineAfter(again, "[startup]   resolved at: "), R"((\w+)=(\d+)ms)"));
    EXPECT_EQ(againSteps.size(), 10) << again.constData();
    EXPECT_FALSE(againSteps.contains("eink_detect")) << again.constData();
}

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
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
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

// `velmora book.epub` while a copy runs: the relative path is taken from the second start's folder, handed over
// as the file's address, and the running copy imports the book as it imports the files of its own start.
TEST_F(SmokeTest, AFileNamedByASecondStartIsImportedByTheRunningCopy)
{
    QProcess first;
    first.setProcessEnvironment(environment(m_root.filePath("data")));
    first.start(kProgram, {});
    QByteArray log;
    ASSERT_TRUE(waitForLine(first, log, "[startup]   resolved at: ")) << log.constData();
    const QString books = lineAfter(log, "[BookStorage] base=").trimmed();
    ASSERT_FALSE(books.isEmpty()) << log.constData();

    QDir(m_root.path()).mkpath("elsewhere");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/books/crosscheck.epub"),
                            m_root.filePath("elsewhere/The Cross Check.epub")));
    QProcess second;
    second.setProcessEnvironment(environment(m_root.filePath("data")));
    second.setWorkingDirectory(m_root.filePath("elsewhere"));
    second.start(kProgram, {"The Cross Check.epub"});
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitForLine(first, log, "[AppLinks] link received: file://")) << log.constData();
    EXPECT_FALSE(log.contains("(not a link)")) << log.constData();
    EXPECT_FALSE(log.contains("The Cross Check")) << "the file's path is not logged";

    // The import writes the book's folder under the book storage.
    QElapsedTimer timer;
    timer.start();
    while (QDir(books).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty() && timer.elapsed() < 30000) {
        first.waitForReadyRead(100);
        log += first.readAllStandardError();
    }
    EXPECT_FALSE(QDir(books).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << log.constData();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The key the library gives a book file (a hash of its first mebibyte).
QString bookKeyOf(const QByteArray &bytes)
{
    return QStringLiteral("local-")
        + QString::fromLatin1(QCryptographicHash::hash(bytes.left(1 << 20), QCryptographicHash::Sha256).toHex().left(32));
}

// A file manager's "Open with" on many files starts one copy a file, all at once, while a copy runs: each start
// hands its book over and is told so only once the book is safe. With the running copy quit in the middle of the
// burst (a termination request, or Ctrl+Q in its window), the starts that find it ending hand their books to the
// next copy (one of them becomes it), and the copy that quit does end; after the next start every book a start
// was told is queued is in the library, and a start that did not hand over says so.
TEST_F(SmokeTest, ABurstOfStartsWithABookEachLosesNone)
{
    constexpr int kStarts = 16;
    QFile source(QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/books/crosscheck.epub"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray epub = source.readAll();
    ASSERT_TRUE(epub.endsWith(QByteArray(2, '\0'))) << "an archive without a comment";
    enum class Quit { none, signal, key };
    for (const Quit quit : {Quit::none, Quit::signal, Quit::key}) {
        const QString name = quit == Quit::none ? "no-quit" : quit == Quit::signal ? "sigterm" : "ctrl-q";
        SCOPED_TRACE(name.toStdString());
        QProcessEnvironment env = environment(m_root.filePath(name + "/data"));
        std::optional<OwnDisplay> display;
        if (quit == Quit::key) {
            if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
                continue;
            display.emplace();
            if (display->name().isEmpty())
                continue;
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display->name());
        }
        const QString data = env.value("VELMORA_DATA_DIR");
        // Distinct books: the same archive with a comment of its own.
        QDir().mkpath(m_root.filePath(name + "/books"));
        QStringList paths;
        QStringList keys;
        for (int i = 0; i < kStarts; ++i) {
            const QByteArray comment = "start " + QByteArray::number(i);
            QByteArray bytes = epub.chopped(2);
            bytes.append(char(comment.size() & 0xff)).append(char(comment.size() >> 8)).append(comment);
            paths << m_root.filePath(name + QStringLiteral("/books/b%1.epub").arg(i));
            QFile out(paths.last());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            keys << bookKeyOf(bytes);
        }

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(kProgram, {});
        QByteArray log;
        ASSERT_TRUE(waitForLine(first, log, "[startup]   resolved at: ")) << log.constData();
        QString window;
        if (display) {
            QByteArray found;
            ASSERT_TRUE(waitUntil([&] {
                return display->xdotool({"search", "--onlyvisible", "--pid", QString::number(first.processId())}, &found)
                       && !found.trimmed().isEmpty();
            }, 3 * kPatienceMs));
            window = QString::fromLatin1(found.trimmed().split('\n').first());
        }

        std::vector<std::unique_ptr<QProcess>> starts;
        std::vector<QByteArray> said(kStarts);
        for (int i = 0; i < kStarts; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(env);
            starts.back()->start(kProgram, {paths[i]});
        }
        if (quit != Quit::none) {
            // Once the hand-overs have begun to arrive.
            ASSERT_TRUE(waitForLine(first, log, "[AppLinks] ")) << log.constData();
            if (quit == Quit::signal) {
                ::kill(pid_t(first.processId()), SIGTERM);
            } else {
                display->xdotool({"windowfocus", "--sync", window});
                ASSERT_TRUE(display->xdotool({"key", "ctrl+q"}));
            }
        }
        const QByteArray takeOver = "the earlier copy has closed; starting";
        const auto settled = [&](int i) {
            said[i] += starts[i]->readAllStandardError();
            return starts[i]->state() == QProcess::NotRunning || said[i].contains(takeOver);
        };
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kStarts; ++i) {
            while (!settled(i) && timer.elapsed() < 6 * kPatienceMs)
                starts[i]->waitForReadyRead(100);
        }
        QSet<QString> promised;
        int becameNext = 0;
        for (int i = 0; i < kStarts; ++i) {
            ASSERT_TRUE(settled(i)) << i << said[i].constData();
            if (said[i].contains(takeOver)) {
                ++becameNext;
                promised << keys[i]; // it opens its own book as the running copy
            } else if (starts[i]->exitCode() == 0) {
                EXPECT_TRUE(said[i].contains("[velmora] handed over to the running copy: 1 book queued\n")) << said[i].constData();
                promised << keys[i];
            } else {
                EXPECT_TRUE(said[i].contains("nothing handed over") || said[i].contains("it may still take it in"))
                    << said[i].constData();
            }
        }
        // No start is left without an answer: the burst is far within the time a start waits.
        EXPECT_EQ(promised.size(), kStarts);
        // At most one becomes the next copy (when the quit came before the copy had taken every book in).
        EXPECT_LE(becameNext, quit == Quit::none ? 0 : 1);
        if (quit != Quit::none) {
            // The copy that was asked to quit has ended by itself, however many starts knocked meanwhile.
            EXPECT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(kPatienceMs));
            log += first.readAllStandardError();
            EXPECT_EQ(log.count("termination requested"), quit == Quit::signal ? 1 : 0) << log.constData();
        }

        // Every copy still running ends as a quit does, the kept books waiting for the next start.
        std::vector<QProcess *> running{&first};
        for (auto &start : starts)
            running.push_back(start.get());
        for (QProcess *copy : running) {
            if (copy->state() != QProcess::NotRunning)
                ::kill(pid_t(copy->processId()), SIGTERM);
        }
        for (QProcess *copy : running) {
            ASSERT_TRUE(copy->state() == QProcess::NotRunning || copy->waitForFinished(kPatienceMs));
            EXPECT_EQ(copy->exitCode(), 0);
        }

        QProcess next;
        next.setProcessEnvironment(env);
        next.start(kProgram, {});
        QByteArray nextLog;
        ASSERT_TRUE(waitForLine(next, nextLog, "[startup]   resolved at: ")) << nextLog.constData();
        const QString database = data + QStringLiteral("/quill_nest.sqlite");
        timer.restart();
        while (keptCount(data) != 0 && timer.elapsed() < 4 * kPatienceMs) {
            next.waitForReadyRead(100);
            nextLog += next.readAllStandardError();
        }
        ::kill(pid_t(next.processId()), SIGTERM);
        ASSERT_TRUE(next.waitForFinished(kPatienceMs));
        nextLog += next.readAllStandardError();
        const QStringList stored = storedValue(database, "SELECT group_concat(book_key) FROM user_books").split(u',');
        for (const QString &key : std::as_const(promised))
            EXPECT_TRUE(stored.contains(key)) << key.toStdString() << "\n" << nextLog.constData();
    }
}

// A termination request while the start-up is still running (storage roots made, database not yet open; then
// database open, first frame not yet drawn) ends the program normally through its shut-down, within the bound,
// and the book file it was started with, not yet taken in, is kept for the next start.
TEST_F(SmokeTest, TerminationDuringStartUpShutsDownCleanly)
{
    const QString book = QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/books/crosscheck.epub");
    for (const QByteArray &fragment : {QByteArray("[ChapterStorage] base="), QByteArray("[main] DB init done")}) {
        QTemporaryDir data;
        QProcess process;
        process.setProcessEnvironment(environment(data.path()));
        process.start(kProgram, {book});
        QByteArray log;
        ASSERT_TRUE(waitForLine(process, log, fragment)) << log.constData();
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(10000)) << fragment.constData();
        log += process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.constData();
        EXPECT_EQ(process.exitCode(), 0) << log.constData();
        EXPECT_TRUE(log.contains("[main] shutting down")) << log.constData();
        // Imported already (a quick start took it in before the request), or kept.
        EXPECT_EQ(keptCount(data.path())
                      + storedValue(data.path() + QStringLiteral("/quill_nest.sqlite"), "SELECT count(*) FROM user_books").toInt(),
                  1)
            << log.constData();
    }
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
    // The error, then after a line break where it was thrown.
    const QString failure = QString::fromUtf8(log.mid(log.indexOf("[main] DB init failed")));
    const QString second = failure.section(QLatin1Char('\n'), 1, 1);
    EXPECT_TRUE(second.startsWith(QLatin1String("#0 ")) || second == QLatin1String("(no stack trace)"))
        << qPrintable(failure.left(400));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_TRUE(notSqlite.open(QIODevice::ReadOnly));
    EXPECT_EQ(notSqlite.readAll(), content);
}

// After the first frame the fetch recipes' manifest is asked for once, in a guard of its own: a manifest that
// cannot be had is one line, and the program runs on.
TEST_F(SmokeTest, TheRecipeManifestIsRefreshedAfterTheFirstFrame)
{
    QDir().mkpath(m_root.filePath("data"));
    {
        QSettings prefs(m_root.filePath("data/preferences.ini"), QSettings::IniFormat);
        prefs.setValue("recipe_manifest_url", "s:http://127.0.0.1:1/manifest.json"); // nothing listens there
    }
    QProcess process;
    process.setProcessEnvironment(environment(m_root.filePath("data")));
    process.start(kProgram, {});
    QByteArray log;
    ASSERT_TRUE(waitForLine(process, log, "[startup] first frame at ")) << log.constData();
    EXPECT_TRUE(waitForLine(process, log, "[main] RecipeRepository.refreshManifest failed (continuing): "))
        << log.constData();
    EXPECT_LT(log.indexOf("[startup] first frame at "), log.indexOf("[main] RecipeRepository.refreshManifest failed"));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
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
    crashed.waitForFinished(kPatienceMs);

    QProcess next;
    next.setProcessEnvironment(environment(m_root.filePath("data")));
    next.start(kProgram, {});
    QByteArray nextLog;
    EXPECT_TRUE(waitForLine(next, nextLog, "[startup] first frame at ")) << nextLog.constData();
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(30000));
    EXPECT_EQ(next.exitCode(), 0);
}

// A reader open at the quit goes without a script error from its views (their ids go before the areas they
// follow, whose sizes still change while the window is taken down).
TEST_F(SmokeTest, AReaderOpenAtTheQuitGoesWithoutAScriptError)
{
#ifndef VELMORA_HAS_AUTOMATION
    GTEST_SKIP() << "drives the program through the automation channel, which this build has not";
#else
    QProcessEnvironment env = environment(m_root.filePath("data"));
    const QString socket = m_root.filePath("runtime/drive.sock");
    env.insert("VELMORA_AUTOMATION_SOCKET", socket);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(kProgram, {});
    QByteArray log;
    ASSERT_TRUE(waitForLine(program, log, "[startup]   resolved at: ")) << log.constData();
    QLocalSocket drive;
    ASSERT_TRUE(waitUntil([&] {
        if (drive.state() == QLocalSocket::UnconnectedState)
            drive.connectToServer(socket);
        return drive.state() == QLocalSocket::ConnectedState;
    }));
    const auto ask = [&](const QByteArray &line) {
        drive.write(line + '\n');
        if (!waitUntil([&] { return drive.canReadLine(); }))
            return QByteArray("no answer");
        return drive.readLine().trimmed();
    };
    EXPECT_EQ(ask("skip-onboarding"), "ok");
    // The welcome novel is the library's first book.
    ASSERT_TRUE(waitForLine(program, log, "[WelcomeNovelSeeder] seeded")) << log.constData();
    EXPECT_EQ(ask("push /novel/local%3Awelcome/reader/0"), "ok");
    ASSERT_TRUE(waitForLine(program, log, "[ReaderNotifier] \xe2\x9c\x93 state built")) << log.constData();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kPatienceMs));
    log += program.readAllStandardError();
    EXPECT_EQ(program.exitCode(), 0) << log.constData();
    EXPECT_TRUE(log.contains("[main] shutting down")) << log.constData();
    for (const char *error : {"TypeError", "ReferenceError"})
        EXPECT_FALSE(log.contains(error)) << log.constData();
#endif
}

#ifdef VELMORA_HAS_AUTOMATION
namespace {

// The program under the test's control through its automation channel.
struct Driven {
    QProcess program;
    QLocalSocket drive;
    QByteArray log;

    bool start(QProcessEnvironment env, const QString &socket)
    {
        env.insert("VELMORA_AUTOMATION_SOCKET", socket);
        program.setProcessEnvironment(env);
        program.start(kProgram, {});
        if (!waitUntil([&] {
                log += program.readAllStandardError();
                if (drive.state() == QLocalSocket::UnconnectedState)
                    drive.connectToServer(socket);
                return drive.state() == QLocalSocket::ConnectedState || program.state() == QProcess::NotRunning;
            }))
            return false;
        return drive.state() == QLocalSocket::ConnectedState;
    }
    QByteArray ask(const QByteArray &line)
    {
        drive.write(line + '\n');
        if (!waitUntil([&] { return drive.canReadLine(); }))
            return QByteArray("no answer");
        return drive.readLine().trimmed();
    }
    bool finish(int ms = kPatienceMs)
    {
        const bool ended = program.waitForFinished(ms);
        log += program.readAllStandardError();
        return ended;
    }
};

bool SmokeTest::openWelcomeChapter(Driven &run, int chapter)
{
    return run.ask("skip-onboarding") == "ok" && waitForLine(run.program, run.log, "[WelcomeNovelSeeder] seeded")
           && run.ask("push /novel/local%3Awelcome/reader/" + QByteArray::number(chapter)) == "ok"
           && waitForLine(run.program, run.log, "[ReaderNotifier] \xe2\x9c\x93 state built");
}

} // namespace

// Skip, then a quit a tenth of a second later: the welcome novel is in the library at the next start (the row
// said done while the seeding was cut off, and nothing ever seeded it again).
TEST_F(SmokeTest, AQuitJustAfterTheOnboardingsSkipLeavesTheWelcomeNovel)
{
    Driven run;
    ASSERT_TRUE(run.start(environment(m_root.filePath("data")), m_root.filePath("runtime/drive.sock"))) << run.log.constData();
    EXPECT_EQ(run.ask("skip-onboarding"), "ok");
    QTest::qWait(100);
    ::kill(pid_t(run.program.processId()), SIGTERM);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.program.exitCode(), 0) << run.log.constData();
    const QString db = m_root.filePath("data/quill_nest.sqlite");
    EXPECT_EQ(storedValue(db, "SELECT completed FROM onboarding_state WHERE id = 1"), "1");
    EXPECT_EQ(storedValue(db, "SELECT COUNT(*) FROM novels WHERE novel_key = 'local:welcome'"), "1") << run.log.constData();
    EXPECT_EQ(storedValue(db, "SELECT COUNT(*) FROM chapters WHERE novel_key = 'local:welcome' AND is_downloaded = 1"), "5");
}

// The X server goes away under a reader (a logout, a lost display): the program ends as a quit ends it, its
// database closed and the reader's place kept, instead of aborting on a service asked for while the services
// were being destroyed with the views still up.
TEST_F(SmokeTest, ALostDisplayEndsTheRunAsAQuitDoes)
{
    OwnDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb to start";
    QProcessEnvironment env = environment(m_root.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.name());
    Driven run;
    ASSERT_TRUE(run.start(env, m_root.filePath("runtime/drive.sock"))) << run.log.constData();
    ASSERT_TRUE(openWelcomeChapter(run, 2)) << run.log.constData();
    // The reader counts as read once it has been open a while.
    ASSERT_TRUE(waitForLine(run.program, run.log, "[ProgressFlusher] dwell elapsed")) << run.log.constData();
    display.end();
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit) << run.log.constData();
    EXPECT_FALSE(run.log.contains("terminate called")) << run.log.constData();
    EXPECT_TRUE(run.log.contains("[main] shutting down")) << run.log.constData();
    EXPECT_FALSE(QFile::exists(m_root.filePath("data/quill_nest.sqlite-wal"))) << "the database was closed, as a quit closes it";
    EXPECT_EQ(storedValue(m_root.filePath("data/quill_nest.sqlite"),
                          "SELECT chapter_idx FROM reading_progress WHERE novel_key = 'local:welcome'"),
              "2");
}

// Listen in a fresh home with no sound server and no sound card, with the speech daemon started by the program
// or already running: speech pauses on its first utterance with the reason and the ways to another voice, never
// sitting on "playing" until the engine's watch gives up on a silent voice (and then again on the next one).
TEST_F(SmokeTest, ListeningWithNoSoundOutputPausesAtOnceSayingWhy)
{
    if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a sound card";
    if (QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "speech-dispatcher or xdotool is not installed";
    OwnDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb to start";
    for (const bool daemonFirst : {false, true}) {
        SCOPED_TRACE(daemonFirst ? "a daemon started first" : "the program starts the daemon");
        QTemporaryDir root;
        QDir(root.path()).mkpath("runtime");
        QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = environment(root.filePath("data"));
        env.insert("HOME", root.path());
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.remove("PULSE_SERVER");
        env.remove("SPEECHD_ADDRESS");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display.name());
        if (daemonFirst) {
            QProcess daemon;
            daemon.setProcessEnvironment(env);
            daemon.start(QStringLiteral("speech-dispatcher"), {QStringLiteral("-d"), QStringLiteral("-t"), QStringLiteral("30")});
            ASSERT_TRUE(daemon.waitForFinished(kPatienceMs)); // it forks into the background
        }
        Driven run;
        ASSERT_TRUE(run.start(env, root.filePath("runtime/drive.sock"))) << run.log.constData();
        ASSERT_TRUE(openWelcomeChapter(run, 0)) << run.log.constData();
        QByteArray window;
        display.xdotool({"search", "--onlyvisible", "--pid", QString::number(run.program.processId())}, &window);
        display.xdotool({"windowfocus", "--sync", QString::fromLatin1(window.trimmed().split('\n').first())});
        ASSERT_TRUE(display.xdotool({"key", "p"})); // Listen
        ASSERT_TRUE(waitForLine(run.program, run.log, "[TTS] speech paused: ")) << run.log.constData();
        EXPECT_TRUE(run.log.contains("no sound output")) << run.log.constData();
        for (const char *silentWait : {"did not finish speaking", "did not start speaking", "rebuilding it"})
            EXPECT_FALSE(run.log.contains(silentWait)) << silentWait << "\n" << run.log.constData();
        ::kill(pid_t(run.program.processId()), SIGTERM);
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.program.exitCode(), 0) << run.log.constData();
        // The daemon this run started or found is ended with it.
        QFile pidFile(root.filePath("runtime/speech-dispatcher/pid/speech-dispatcher.pid"));
        if (pidFile.open(QIODevice::ReadOnly))
            if (const pid_t daemonPid = pid_t(pidFile.readAll().trimmed().toInt()); daemonPid > 0)
                ::kill(daemonPid, SIGTERM);
    }
}

// Listen where no speech daemon can be had, with a sound server, so that Qt's flite voice speaks, and a quit in
// the first moments of its first utterance: the program ends cleanly each time. Qt's flite plugin crashed the
// process when the quit's stop came before its own handling of a sound stream that failed in those moments
// (6 quits in 10 within a second of the first paragraph).
TEST_F(SmokeTest, AQuitAsTheFliteVoiceBeginsEndsCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "pulseaudio is not installed (tools/setup.sh installs it)";
    for (const int quitAfterMs : {0, 100, 250, 500}) {
        SCOPED_TRACE(quitAfterMs);
        QTemporaryDir root;
        QDir(root.path()).mkpath("runtime/pulse");
        QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString socket = root.filePath("runtime/pulse/native");
        QProcessEnvironment env = environment(root.filePath("data"));
        env.insert("HOME", root.path());
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.insert("PULSE_SERVER", "unix:" + socket);
        env.remove("PULSE_RUNTIME_PATH");
        // No daemon where the client library looks, and none it could start.
        env.insert("SPEECHD_ADDRESS", "unix_socket:" + root.filePath("no-speechd.sock"));
        env.insert("SPEECHD_CMD", "/bin/false");
        QProcess sound;
        sound.setProcessEnvironment(env);
        sound.start(QStringLiteral("pulseaudio"), {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=false",
                                                   "--load=module-null-sink sink_name=smoke",
                                                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket) || sound.state() == QProcess::NotRunning; }, 20000));
        ASSERT_TRUE(QFile::exists(socket)) << sound.readAllStandardError().constData();
        Driven run;
        ASSERT_TRUE(run.start(env, root.filePath("runtime/drive.sock"))) << run.log.constData();
        ASSERT_EQ(run.ask("skip-onboarding"), "ok");
        ASSERT_TRUE(waitForLine(run.program, run.log, "[WelcomeNovelSeeder] seeded")) << run.log.constData();
        ASSERT_EQ(run.ask("push /novel/local%3Awelcome/reader/0?listen=1"), "ok");
        ASSERT_TRUE(waitForLine(run.program, run.log, "[TTS] para 0/")) << run.log.constData();
        if (!run.log.contains("system speech through flite"))
            GTEST_SKIP() << "flite is not the voice here: " << run.log.constData();
        QTest::qWait(quitAfterMs);
        ::kill(pid_t(run.program.processId()), SIGTERM);
        ASSERT_TRUE(run.finish()) << run.log.constData();
        EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit) << run.log.constData();
        EXPECT_EQ(run.program.exitCode(), 0) << run.log.constData();
        sound.terminate();
        sound.waitForFinished(10000);
    }
}
#endif

// Ctrl+Q pressed as the window first shows, before the view and its shortcuts exist, closes it as it does later.
TEST_F(SmokeTest, CtrlQFromTheFirstFrameOnClosesTheWindow)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    for (const int afterMs : {0, 3000}) {
        SCOPED_TRACE(afterMs);
        // A server for each start: the second start does not depend on the first one's server outliving it. Where
        // servers come and go all the time (tests in parallel), one ending on the same number can still take the
        // new one's socket after it answered; a start that then cannot reach its display is tried on a new one.
        QTemporaryDir data;
        std::unique_ptr<OwnDisplay> display;
        std::unique_ptr<QProcess> started;
        QByteArray window;
        QByteArray failure;
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            started.reset();
            display = std::make_unique<OwnDisplay>();
            if (display->name().isEmpty())
                GTEST_SKIP() << "no Xvfb to start";
            QProcessEnvironment env = environment(data.path());
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display->name());
            started = std::make_unique<QProcess>();
            started->setProcessEnvironment(env);
            started->start(kProgram, {});
            QProcess &starting = *started;
            // What is timed is the key, not the start: on a loaded machine the first window can take longer than
            // the usual patience, so it gets three times that, and a program that ended first says why.
            const bool settled = waitUntil([&] {
                return starting.state() == QProcess::NotRunning
                       || (display->xdotool({"search", "--onlyvisible", "--pid", QString::number(starting.processId())}, &window)
                           && !window.trimmed().isEmpty());
            }, 3 * kPatienceMs);
            shown = settled && starting.state() != QProcess::NotRunning;
            if (!shown) {
                failure = starting.readAllStandardError();
                if (!failure.contains("could not connect to display"))
                    break;
            }
        }
        ASSERT_TRUE(shown) << "no window: " << failure.constData();
        QProcess &program = *started;
        OwnDisplay &own = *display;
        const QString id = QString::fromLatin1(window.trimmed().split('\n').first());
        QTest::qWait(afterMs);
        own.xdotool({"windowfocus", "--sync", id});
        ASSERT_TRUE(own.xdotool({"key", "ctrl+q"}));
        const bool ended = program.waitForFinished(kPatienceMs);
        const QByteArray log = program.readAllStandardError();
        if (!ended) {
            program.terminate();
            program.waitForFinished(kPatienceMs);
        }
        ASSERT_TRUE(ended) << "the key was dropped: " << log.constData();
        EXPECT_EQ(program.exitCode(), 0) << log.constData();
        EXPECT_FALSE(log.contains("termination requested")) << "closed by the key, not by the test";
    }
}

// The application library's code is laid out by use: its static initialisers in a section of their own and,
// where the link had the list of the functions a start and a reading run use, those first. A change of linker or
// flags that drops either leaves the program working and its code spread over twice the memory.
TEST(ApplicationLibrary, ItsCodeIsLaidOutByUse)
{
    const QString library = QStringLiteral(VELMORA_BIN_DIR "/data/libapp.so");
    const auto readelf = [&library](const QStringList &options) {
        QProcess process;
        process.start(QStringLiteral("readelf"), options + QStringList{QStringLiteral("-W"), library});
        return process.waitForFinished(60000) ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
    };
    const QString sections = readelf({QStringLiteral("-S")});
    ASSERT_FALSE(sections.isEmpty()) << "readelf could not read " << qPrintable(library);
#ifdef VELMORA_STARTUP_APART
    EXPECT_TRUE(sections.contains(QStringLiteral(" .text.startup "))) << qPrintable(sections);
#endif
#ifdef VELMORA_CODE_ORDERED
    // The list begins with the entry point, the first function a start runs: it opens the code.
    const QRegularExpressionMatch text =
        QRegularExpression(QStringLiteral(R"( \.text +PROGBITS +([0-9a-f]+) )")).match(sections);
    const QRegularExpressionMatch entry =
        QRegularExpression(QStringLiteral(R"(: ([0-9a-f]+) +\d+ FUNC +GLOBAL +DEFAULT +\d+ velmora_app_main)"))
            .match(readelf({QStringLiteral("--dyn-syms")}));
    ASSERT_TRUE(text.hasMatch() && entry.hasMatch());
    EXPECT_EQ(entry.captured(1).toULongLong(nullptr, 16), text.captured(1).toULongLong(nullptr, 16));
#endif
}
