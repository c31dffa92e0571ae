/*
 * Turns a cover address into a source the view can show, downloading web covers into a cache
 * folder first. An address passes the playback's filter; local results are shown at once, while
 * http(s) ones go through a coroutine that reuses a kept file or fetches, checks and saves a new
 * one. A serial number, raised at each change of address, ties a result to its request, so a late
 * download cannot replace a newer cover.
 */
#include "features/tts/views/tts_web_cover.h"

#include "core/logging/log.h"
#include "features/tts/views/tts_playback.h"
#include "shared/components/image_viewer_logic.h"
#include "shared/utils/cover_url_fetcher.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

namespace {
const QString kTag = QStringLiteral("TtsWebCover");

// A missing, unreadable or oversized file gives empty bytes, which the caller treats as not kept.
QByteArray readKept(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > CoverUrlFetcher::maxBytes)
        return {};
    return f.readAll();
}
} // namespace

TtsWebCover::TtsWebCover(QObject *parent) : QObject(parent) {}

bool TtsWebCover::sizeAllowed(const std::optional<QSize> &size)
{
    // An unreadable header gives no size and is refused. The product is taken in 64 bits so that
    // it cannot overflow int.
    return size && size->width() > 0 && size->height() > 0 && size->width() <= kMaxSide && size->height() <= kMaxSide
           && qint64(size->width()) * size->height() <= kMaxPixels;
}

QString TtsWebCover::cacheFileFor(const QString &url)
{
    // The hash gives a valid file name of fixed length whatever the address contains, and the same
    // address finds its file again.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tts_covers/")
           + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void TtsWebCover::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    emit addressChanged();
    // Raised for local covers too, so a download still running for the previous address loses its
    // claim.
    const quint64 serial = ++m_serial;
    const QString shown = TtsPlayback::coverSourceHere(address);
    const QString scheme = QUrl(shown).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        setSource(shown); // bundled covers and covers inside the data folder need no download
        setLoading(false);
        return;
    }
    // Clears the previous cover, so it is not shown under the new address while loading or after a
    // failure.
    setSource(QString());
    setLoading(true);
    fetch(shown, serial);
}

void TtsWebCover::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void TtsWebCover::setSource(const QString &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
}

void TtsWebCover::fetch(QString url, quint64 serial)
{
    // Everything is passed as a parameter because the coroutine keeps its parameters, while
    // captures would die with the temporary lambda. The QPointer turns null if the object is
    // destroyed during the download.
    [](QPointer<TtsWebCover> self, QString address, quint64 serial) -> QCoro::Task<> {
        // Whatever the outcome, the latest request's end is the end of loading.
        const auto done = qScopeGuard([self, serial] {
            if (self && serial == self->m_serial)
                self->setLoading(false);
        });
        const QString file = cacheFileFor(address);
        QByteArray bytes = readKept(file);
        // Kept bytes are checked again, so a damaged file is fetched anew and replaced. A good one
        // skips the download altogether.
        if (bytes.isEmpty() || !sizeAllowed(readImageHeaderSize(bytes))) {
            bytes.clear();
            try {
                CoverUrlFetcher fetcher;
                auto download = fetcher.fetch(address);
                const CoverUrlResult result = co_await download;
                bytes = result.bytes;
            } catch (const std::exception &e) {
                logLine(kTag, QStringLiteral("cover not fetched: ") + QString::fromUtf8(e.what()));
                co_return;
            }
            // The size is read from the header, so a huge picture is refused before it is decoded
            // or written.
            if (!sizeAllowed(readImageHeaderSize(bytes))) {
                logLine(kTag, QStringLiteral("cover refused: not a picture within %1 pixels").arg(kMaxPixels));
                co_return;
            }
            QDir().mkpath(QFileInfo(file).path());
            // QSaveFile puts the file in place only at commit, so a failed write leaves no partial
            // cover under this name.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
                logLine(kTag, QStringLiteral("cover not kept: ") + out.errorString());
                co_return;
            }
        }
        // The source is set before the guard ends loading, so the view does not see a finished
        // load without its cover.
        if (self && serial == self->m_serial)
            self->setSource(QUrl::fromLocalFile(file).toString());
    }(QPointer<TtsWebCover>(this), std::move(url), serial);
}
