/*
 * Downloads a book by running a fetch script inside a web view's page and rebuilding the body from
 * the text messages the script posts back. fetchEpubViaWebView creates a receiver, makes it the
 * active one, starts its time-out and only then runs the script. Messages come in through
 * dispatchEpubFetchMessage and fill numbered slots, which are joined, decoded and checked at
 * "done". The receiver settles once, with bytes or an error text, and that wakes the waiting
 * fetch.
 */
#include "features/book_links/data/webview_epub_fetch.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

namespace {

const QString kTag = QStringLiteral("WebViewEpubFetch");

// The active fetch's receiver; a later fetch replaces it.
QPointer<EpubFetchReceiver> &activeReceiver()
{
    // One pointer shared by all calls. A QPointer turns null when its receiver is destroyed, so a
    // fetch that ends early leaves nothing dangling for the next message.
    static QPointer<EpubFetchReceiver> receiver;
    return receiver;
}

std::optional<qint64> integerOf(const QJsonValue &value)
{
    // JSON has a single number type, so whole numbers arrive as doubles; a string such as "12" is
    // refused.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Below 9.0e15 a double still holds every integer exactly, so the cast loses nothing. 3.5 and
    // 1e16 both give no value.
    if (d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace

EpubFetchReceiver::EpubFetchReceiver(qint64 maxBytes, std::function<qint64()> elapsedMs)
    : m_maxBytes(maxBytes), m_elapsedMs(std::move(elapsedMs))
{
}

int EpubFetchReceiver::receivedChunks() const
{
    // Counts filled slots rather than messages, so a chunk sent twice counts once.
    int count = 0;
    for (const auto &slot : m_slots)
        count += slot.has_value() ? 1 : 0;
    return count;
}

void EpubFetchReceiver::fail(const QString &text)
{
    // The first outcome wins: an error or time-out that comes after settling changes nothing.
    if (m_settled)
        return;
    m_settled = true;
    m_error = text;
    emit settled();
}

void EpubFetchReceiver::complete(QByteArray bytes)
{
    if (m_settled)
        return;
    // The flag and the bytes are set before the signal, because the waiting fetch reads both as
    // soon as it resumes.
    m_settled = true;
    m_bytes = std::move(bytes);
    emit settled();
}

void EpubFetchReceiver::handle(const QString &message)
{
    if (m_settled)
        return;
    try {
        // Text that is not a JSON object is skipped without failing the fetch, which goes on
        // waiting for a usable message.
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
        if (!document.isObject())
            return;
        handleObject(document.object());
    } catch (const std::exception &error) {
        fail(QStringLiteral("handler:") + QString::fromUtf8(error.what()));
    }
}

void EpubFetchReceiver::handleObject(const QJsonObject &object)
{
    const QString kind = object.value(QStringLiteral("s")).toString();
    const qint64 elapsed = m_elapsedMs();
    if (kind == QLatin1String("begin")) {
        // A missing or fractional number becomes -1. A total of -1 switches off the size check at
        // "done"; a count of -1 makes no slots, so "done" then reports the fetch as incomplete.
        m_total = integerOf(object.value(QStringLiteral("total"))).value_or(-1);
        m_n = integerOf(object.value(QStringLiteral("n"))).value_or(-1);
        // The page announces the sizes; they are checked before any slot is made.
        const qint64 maxChunks = m_maxBytes / kEpubFetchChunkBytes + 1;
        // The extra chunk in the limit covers the division's remainder: a cap of 700,000 bytes
        // gives 2 + 1 = 3 chunks. It also leaves room for the single chunk sent for an empty body.
        if (m_total > m_maxBytes || m_n > maxChunks) {
            fail(QStringLiteral("too large: total=") + QString::number(m_total) + QStringLiteral(" chunks=")
                 + QString::number(m_n) + QStringLiteral(" limit=") + QString::number(m_maxBytes));
            return;
        }
        // A repeated "begin" starts over with empty slots and drops the chunks received so far.
        m_slots = QList<std::optional<QString>>(m_n > 0 ? m_n : 0);
        logLine(kTag, QStringLiteral("begin @%1ms total=%2 bytes, expecting %3 chunks").arg(elapsed).arg(m_total).arg(m_n));
    } else if (kind == QLatin1String("data")) {
        const std::optional<qint64> index = integerOf(object.value(QStringLiteral("i")));
        // Before "begin" the slot list is empty, so early data is dropped here along with indexes
        // out of range.
        if (!index || *index < 0 || *index >= m_slots.size())
            return;
        const QJsonValue data = object.value(QStringLiteral("d"));
        // A value that is not a string empties the slot, so the chunk counts as missing at "done".
        m_slots[*index] = data.isString() ? std::optional<QString>(data.toString()) : std::nullopt;
    } else if (kind == QLatin1String("err")) {
        const QJsonValue e = object.value(QStringLiteral("e"));
        const QString text = e.isUndefined() || e.isNull() ? QStringLiteral("unknown") : e.toVariant().toString();
        logLine(kTag, QStringLiteral("err @%1ms: %2").arg(elapsed).arg(text));
        fail(text);
    } else if (kind == QLatin1String("done")) {
        const int filled = receivedChunks();
        const int missing = int(m_slots.size()) - filled;
        logLine(kTag, QStringLiteral("done @%1ms chunks=%2/%3 missing=%4").arg(elapsed).arg(filled).arg(m_slots.size()).arg(missing));
        // With two of three slots filled the error reads "missing 1/3". An empty slot list has
        // nothing missing, so it needs its own test to fail.
        if (m_slots.isEmpty() || missing > 0) {
            fail(QStringLiteral("incomplete: missing %1/%2 chunks").arg(missing).arg(m_slots.size()));
            return;
        }
        // Each chunk was encoded on its own, yet the texts can be joined before decoding: 300,000
        // is divisible by 3, so a full chunk becomes 400,000 characters without padding. Only the
        // last chunk may end in "=". A chunk size that is not a multiple of 3 would put padding in
        // the middle and break the decoding.
        QByteArray joined;
        for (const auto &slot : m_slots)
            joined += slot->toLatin1();
        // The flag makes a bad character fail the decoding; by default Qt skips such characters
        // and returns altered bytes.
        const auto decoded = QByteArray::fromBase64Encoding(joined, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            fail(QStringLiteral("decode:invalid base64"));
            return;
        }
        if (m_total >= 0 && m_total != decoded.decoded.size()) {
            fail(QStringLiteral("size mismatch: got %1 want %2").arg(decoded.decoded.size()).arg(m_total));
            return;
        }
        complete(decoded.decoded);
    }
}

void dispatchEpubFetchMessage(const QString &message)
{
    if (EpubFetchReceiver *receiver = activeReceiver())
        receiver->handle(message);
}

QString buildEpubFetchJs(const QString &url)
{
    // The URL is wrapped in an array because a QJsonDocument holds an array or object at its root,
    // not a bare string.
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact));
    // literal is ["..."]; the element alone is a JSON string literal, safe to embed in the script.
    const QString quoted = literal.mid(1, literal.size() - 2);
    // The URL is filled in last: a percent escape in it such as "%2F" would otherwise be taken for
    // the %2 placeholder. In the script, the 32,768-byte slices keep the argument count of
    // fromCharCode.apply within engine limits. A body of 700,000 bytes gives chunks of 300,000,
    // 300,000 and 100,000; an empty one still sends one empty chunk, so it completes with zero
    // bytes. If the channel is absent, send() swallows the error and the time-out ends the fetch.
    return QStringLiteral(R"JS((function () {
  var CH = %1;
  function send(o) { try { window[CH].postMessage(JSON.stringify(o)); } catch (e) {} }
  var CHUNK = %2, SLICE = 32768;
  fetch(%3, { credentials: 'include' }).then(function (r) {
    if (!r.ok) { send({ s: 'err', e: 'http ' + r.status }); return null; }
    return r.arrayBuffer();
  }).then(function (buf) {
    if (buf === null) return;
    var bytes = new Uint8Array(buf), total = bytes.length;
    var n = Math.max(1, Math.ceil(total / CHUNK));
    send({ s: 'begin', total: total, n: n });
    var i = 0;
    function next() {
      if (i >= n) { send({ s: 'done', total: total, n: n }); return; }
      var part = bytes.subarray(i * CHUNK, Math.min(total, (i + 1) * CHUNK)), bin = '';
      for (var k = 0; k < part.length; k += SLICE)
        bin += String.fromCharCode.apply(null, part.subarray(k, Math.min(part.length, k + SLICE)));
      send({ s: 'data', i: i, d: btoa(bin) });
      i += 1;
      setTimeout(next, 0);
    }
    next();
  }).catch(function (e) { send({ s: 'err', e: String(e) }); });
})();)JS")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{kEpubFetchChannel}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
        .arg(kEpubFetchChunkBytes)
        .arg(quoted);
}

namespace {

// Fails the receiver with the time-out text once the clock passes the limit, unless it settled first. The
// wait ends with the receiver, so a finished fetch leaves no expiry behind.
QCoro::Task<> expireAfter(Clock &clock, QPointer<EpubFetchReceiver> receiver)
{
    auto wait = clock.delay(std::chrono::seconds(kEpubFetchTimeoutSeconds), receiver.data());
    co_await wait;
    // The receiver may be gone or settled after the wait. A stalled body of 1,400,000 bytes would
    // read "timeout_180s (chunks=2/5 total=1400000)"; without a "begin" the count and total show
    // -1.
    if (receiver && !receiver->isSettled())
        receiver->fail(QStringLiteral("timeout_%1s (chunks=%2/%3 total=%4)")
                           .arg(kEpubFetchTimeoutSeconds)
                           .arg(receiver->receivedChunks())
                           .arg(receiver->announcedChunks())
                           .arg(receiver->announcedTotal()));
}

} // namespace

QCoro::Task<QByteArray> fetchEpubViaWebView(EpubFetchWebView &view, QString url, Clock &clock, qint64 maxBytes)
{
    const qint64 started = clock.monotonicMs();
    // The callback holds the clock by reference, so the clock must outlive the fetch.
    auto receiver = std::make_unique<EpubFetchReceiver>(maxBytes, [&clock, started] { return clock.monotonicMs() - started; });
    QPointer<EpubFetchReceiver> guard(receiver.get());
    // Set before the script runs, or its first messages would find no receiver. An earlier fetch
    // still waiting gets no more messages from here on and ends by its own time-out.
    activeReceiver() = receiver.get();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    expireAfter(clock, guard);

    logLine(kTag, QStringLiteral("running fetch JS for ") + url);
    const QString script = buildEpubFetchJs(url);
    view.runJavaScript(script);
    // A view may deliver messages while runJavaScript is still running. If those settled the
    // receiver, the signal has already passed and waiting for it would never end.
    if (!receiver->isSettled()) {
        auto settled = nextSignal(receiver.get(), &EpubFetchReceiver::settled);
        co_await settled;
    }
    // A later fetch may have put its own receiver here, which must stay.
    if (activeReceiver() == receiver.get())
        activeReceiver() = nullptr;
    if (!receiver->bytes())
        throw WebViewEpubFetchException(receiver->error());
    const QByteArray bytes = *receiver->bytes();
    logLine(kTag, QStringLiteral("✓ %1 bytes in %2ms").arg(bytes.size()).arg(clock.monotonicMs() - started));
    co_return bytes;
}
