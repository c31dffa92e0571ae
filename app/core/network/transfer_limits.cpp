/*
 * Ends a transfer that trickles or takes too long. One timer covers the whole request, while a
 * repeating one compares the bytes gained over a sliding window with the floor, once headArrived()
 * and setReceived() have let it start. The first limit to break records its error, stops both
 * timers and runs the callback. holdToLimits() ties this to a network reply, whose signals feed
 * the pace.
 */
#include "core/network/transfer_limits.h"

#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <memory>

TransferTooSlowError::TransferTooSlowError(qint64 received, std::chrono::milliseconds window, qint64 minBytesPerSecond)
    : m_text(QStringLiteral("Only %1 bytes arrived in %2 s, under %3 bytes a second; the transfer was given up.")
                 .arg(received)
                 .arg(window.count() / 1000.0)
                 .arg(minBytesPerSecond)
                 .toStdString())
{
}

TransferDeadlineError::TransferDeadlineError(std::chrono::milliseconds deadline)
    : m_text(QStringLiteral("The request took longer than %1 s in all and was given up.")
                 .arg(deadline.count() / 1000.0)
                 .toStdString())
{
}

TransferPace::TransferPace(TransferLimits limits, std::function<void()> onBroken, QObject *parent)
    : QObject(parent), m_limits(limits), m_onBroken(std::move(onBroken))
{
    const qint64 windowMs = std::max<qint64>(1, m_limits.window.count());
    // Samples eight times a window, but at least once a second: a 400 ms window is checked every
    // 50 ms, a 60 s one every 1000 ms.
    m_pace.setInterval(int(std::clamp<qint64>(windowMs / 8, 1, 1000)));
    connect(&m_pace, &QTimer::timeout, this, &TransferPace::sample);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (broken())
            return;
        m_pastDeadline.emplace(m_limits.deadline);
        breakWith();
    });
    if (m_limits.deadline.count() > 0)
        m_deadline.start(m_limits.deadline);
}

void TransferPace::headArrived()
{
    m_headIn = true;
    if (!m_limits.floorFromBody || m_received > 0)
        startFloor();
}

void TransferPace::setReceived(qint64 bytes)
{
    m_received = bytes;
    if (m_headIn && m_limits.floorFromBody && bytes > 0)
        startFloor();
}

void TransferPace::startFloor()
{
    // setReceived() comes here on each progress report, so a running floor must not be restarted
    // or its window would never fill.
    if (m_limits.minBytesPerSecond <= 0 || m_pace.isActive() || broken())
        return;
    m_sinceHead.start();
    m_samples.clear();
    // Bytes that came earlier form the baseline and do not count towards the first window.
    m_samples.emplace_back(0, m_received);
    m_pace.start();
}

void TransferPace::stop()
{
    m_pace.stop();
    m_deadline.stop();
}

void TransferPace::sample()
{
    if (broken())
        return;
    const qint64 windowMs = std::max<qint64>(1, m_limits.window.count());
    const qint64 now = m_sinceHead.elapsed();
    m_samples.emplace_back(now, m_received);
    // Keeps as front the newest sample at least a window old: at 61000 ms with a 60000 ms window,
    // that is the one from 1000 ms.
    while (m_samples.size() > 1 && m_samples[1].first <= now - windowMs)
        m_samples.pop_front();
    const auto [since, bytesThen] = m_samples.front();
    if (now - since < windowMs)
        return;
    // At 1024 bytes a second over 60000 ms this is 61440 bytes; exactly that many still passes.
    const qint64 floor = m_limits.minBytesPerSecond * (now - since) / 1000;
    if (m_received - bytesThen >= floor)
        return;
    m_tooSlow.emplace(m_received - bytesThen, std::chrono::milliseconds(now - since), m_limits.minBytesPerSecond);
    breakWith();
}

void TransferPace::breakWith()
{
    stop();
    // The owner's abort may end the transfer, and this object with it, inside the call.
    if (const auto onBroken = m_onBroken)
        onBroken();
}

TransferPace *holdToLimits(QNetworkReply *reply, const TransferLimits &limits)
{
    const QPointer<QNetworkReply> guarded(reply);
    // Posted: the abort ends the transfer, and its waiter may delete the reply, and this pace with it, at once.
    auto *pace = new TransferPace(limits, [guarded] {
        if (guarded)
            QMetaObject::invokeMethod(guarded.data(), [guarded] {
                if (guarded && !guarded->isFinished())
                    guarded->abort();
            }, Qt::QueuedConnection);
    }, reply);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, pace, [pace] { pace->headArrived(); });
    // Counted across redirects, whose each answer counts from 0 again.
    auto last = std::make_shared<qint64>(0);
    auto total = std::make_shared<qint64>(0);
    // Reports of 100, 300 and then 50 add 100, 200 and 50, since a falling count means a new
    // answer has begun: 350 in all.
    QObject::connect(reply, &QNetworkReply::downloadProgress, pace, [pace, last, total](qint64 received, qint64) {
        *total += received >= *last ? received - *last : received;
        *last = received;
        pace->setReceived(*total);
    });
    QObject::connect(reply, &QNetworkReply::finished, pace, [pace] { pace->stop(); });
    return pace;
}
