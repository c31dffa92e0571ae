/*
 * Sends each log line to the registered captures and, unless output is muted, to stderr. A
 * LogCapture registers its sink in a process-wide list when built and takes it out when destroyed;
 * logRaw walks that list. One mutex guards the list and the lines in every sink, while the silence
 * count is a separate atomic. Either a live LogSilence or a single silent capture is enough to
 * keep a line off stderr.
 */
#include "core/logging/log.h"
#include "core/logging/log_silence.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringBuilder>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

struct Sink {
    QStringList lines;
    bool silent = true;
};

QMutex &sinkMutex()
{
    // Built on first use, so a line logged while other static objects are still being constructed
    // finds a ready mutex.
    static QMutex mutex;
    return mutex;
}

std::vector<Sink *> &sinks()
{
    static std::vector<Sink *> list;
    return list;
}

// A count rather than a flag: with two nested LogSilence objects it goes 2, 1, 0, and output
// resumes only at 0.
std::atomic<int> g_silences{0};

} // namespace

struct LogCapture::Impl {
    Sink sink;
};

void logRaw(const QString &line)
{
    bool echo = g_silences.load(std::memory_order_relaxed) == 0;
    {
        QMutexLocker lock(&sinkMutex());
        for (Sink *sink : sinks()) {
            sink->lines.append(line);
            // No early exit once echo is false: the sinks further down the list must still get the
            // line.
            echo = echo && !sink->silent;
        }
    }
    if (echo) {
        // The newline joins the text before the write, so the line goes out in one fwrite, made
        // after the mutex is released so slow console output does not hold up other captures.
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
}

QString describeException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logLine(const QString &tag, const QString &message)
{
    // One allocation for the whole line.
    logRaw(QLatin1Char('[') % tag % QLatin1String("] ") % message);
}

LogCapture::LogCapture(bool silent) : d(new Impl)
{
    // Set before the sink is listed: from then on logRaw on another thread may read it.
    d->sink.silent = silent;
    QMutexLocker lock(&sinkMutex());
    sinks().push_back(&d->sink);
}

LogCapture::~LogCapture()
{
    {
        // The sink leaves the list under the lock before it is freed, so no logRaw is still
        // appending to it.
        QMutexLocker lock(&sinkMutex());
        auto &list = sinks();
        list.erase(std::remove(list.begin(), list.end(), &d->sink), list.end());
    }
    delete d;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&sinkMutex());
    return d->sink.lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    // Searches a copy. lines() takes the mutex itself and QMutex is not recursive, so the lock
    // must not already be held here.
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.contains(fragment); });
}

void LogCapture::clear()
{
    QMutexLocker lock(&sinkMutex());
    d->sink.lines.clear();
}

LogSilence::LogSilence() { g_silences.fetch_add(1, std::memory_order_relaxed); }

LogSilence::~LogSilence() { g_silences.fetch_sub(1, std::memory_order_relaxed); }
