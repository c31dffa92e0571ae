/*
 * Runs the Wi-Fi transfer screen: it picks a LAN address, starts a small upload server on it and
 * presents the server's uploads as rows and counts. The model stores only its phase; rows, counts
 * and address are read from the server at each call. Received files go from the server to
 * importReceived, which passes them through the shared import queue and translates the outcome
 * into an upload status. The server is created by the first start that finds a usable address and
 * is then kept across stops, so the getters check for a null server, and those for the address
 * also check that it is running.
 */
#include "features/book_servers/presentation/wifi_transfer_model.h"

#include "core/desktop/screen_services.h"
#include "core/network/connectivity_guard.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/book_servers/domain/lan_address.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/data/local_import_result.h"
#include "features/books/domain/local_import_queue.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/wifi.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <cmath>

namespace {

// Collects the upload page's texts in the current language. The server receives them once, at its
// creation, so a later start of the same server does not pass new ones. The status texts except
// the one for sending use the same keys as the rows in uploads(), which keeps page and screen
// worded alike.
WifiTransferPageStrings pageStrings()
{
    const AppLocalizations &t = AppLocalizations::of();
    WifiTransferPageStrings s;
    s.lang = t.localeName();
    s.eyebrow = t.text(L10n::wifiPageEyebrow);
    s.title = t.text(L10n::wifiPageTitle);
    s.titleItalic = t.text(L10n::wifiPageTitleItalic);
    s.dropHint = t.text(L10n::wifiPageDropHint);
    s.choose = t.text(L10n::wifiPageChoose);
    s.formats = QStringLiteral("EPUB · PDF · TXT · MOBI · DOCX · CBZ · CBR · CBT · M4B · MP3");
    s.session = t.text(L10n::wifiPageSession);
    s.footer = t.text(L10n::wifiPageFooter);
    s.sending = t.text(L10n::wifiPageSending);
    s.importing = t.text(L10n::wifiTransferStatusImporting);
    s.done = t.text(L10n::wifiTransferStatusDone);
    s.duplicate = t.text(L10n::wifiTransferStatusDuplicate);
    s.failed = t.text(L10n::wifiTransferStatusFailed);
    s.skipped = t.text(L10n::wifiTransferStatusSkipped);
    s.lost = t.text(L10n::wifiPageLost);
    return s;
}

// The received files wait in a folder of the application's own data, readable by this user only.
QString workingDirectory()
{
    const QString dir = QDir(AppPaths::documentsPath()).filePath(QStringLiteral("wifi_transfer"));
    QDir().mkpath(dir);
    // Set on every call, because mkpath leaves an existing folder as it is and creates a new one
    // with default permissions. The owner needs the execute bit to reach the files inside.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

}  // namespace

// The address chooser is stored as a function rather than a result, so each start looks at the
// network interfaces as they are then.
WifiTransferModel::WifiTransferModel(QObject *parent)
    : QObject(parent), m_choose([] { return pickLanAddress(lanInterfaces()); })
{
    // A computer sending a large book can take minutes; a screen that blanks meanwhile may put the machine to
    // sleep and drop the upload.
    ScreenWakeLock::instance().hold(this);
}

WifiTransferModel::~WifiTransferModel()
{
    ScreenWakeLock::instance().letGo(this);
    // Disconnected before the server is destroyed, so that no signal sent during its shutdown
    // reaches a model that is itself being torn down.
    if (m_server)
        disconnect(m_server.get(), nullptr, this, nullptr);
    m_server.reset();
}

QString WifiTransferModel::hostPort() const
{
    if (!m_server || !m_server->running())
        return {};
    const QUrl a = m_server->address();
    return a.host() + u':' + QString::number(a.port());
}

QString WifiTransferModel::pinPath() const { return m_server && m_server->running() ? m_server->address().path() : QString(); }

QString WifiTransferModel::fullAddress() const
{
    return m_server && m_server->running() ? m_server->address().toString() : QString();
}

void WifiTransferModel::start()
{
    // Announced before the work below, so that listeners are told of the starting phase ahead of
    // the final one. Every path then ends in exactly one of noWifi, running or failed, followed by
    // a second changed().
    m_phase = QStringLiteral("starting");
    emit changed();
    const std::optional<QHostAddress> host = m_choose();
    // Only a Wi-Fi or wired connection reaches the computers around; a machine on mobile data has none to offer.
    // A platform that cannot tell its connection's kind is taken at its interfaces' word.
    if (!host || ConnectivityGuard::mediumProbe()() == ConnectivityGuard::Medium::cellular) {
        m_phase = QStringLiteral("noWifi");
        emit changed();
        return;
    }
    try {
        // Only the first creation clears the folder. A restart after appHidden() keeps the server
        // and its files, since some of them may still be waiting for their import.
        if (!m_server) {
            const QString dir = workingDirectory();
            // Files an earlier run left behind (it ended before their import) are of no use now.
            for (const QString &name : QDir(dir).entryList(QDir::Files))
                QFile::remove(QDir(dir).filePath(name));
            m_server = std::make_unique<WifiTransferServer>(&WifiTransferModel::importReceived, pageStrings(), dir,
                                                            &AppScope::instance().clock());
            connect(m_server.get(), &WifiTransferServer::uploadsChanged, this, &WifiTransferModel::uploadsChanged);
        }
        m_server->start(*host);
        m_phase = QStringLiteral("running");
    } catch (...) {
        // An exception from creating or starting the server ends here as a phase. If only start()
        // threw, the server object stays and the next attempt uses it again.
        m_phase = QStringLiteral("failed");
    }
    emit changed();
}

void WifiTransferModel::appHidden()
{
    // Any other phase is left alone, so a noWifi or failed message is not replaced by the stopped
    // one.
    if (m_phase != QLatin1String("running"))
        return;
    if (m_server)
        m_server->stop();
    // The server is stopped but not destroyed, so uploads() and counts() can still ask it for its
    // list.
    m_phase = QStringLiteral("stopped");
    emit changed();
}

void WifiTransferModel::copyAddress()
{
    if (m_server && m_server->running())
        QGuiApplication::clipboard()->setText(hostPort() + pinPath());
    emit notice(AppLocalizations::of().text(L10n::wifiTransferCopied));
}

// Builds the rows newest first by walking the server's list backwards; activate() reverses the
// index in the same way, and the two must stay in step.
QVariantList WifiTransferModel::uploads() const
{
    QVariantList out;
    if (!m_server)
        return out;
    const AppLocalizations &t = AppLocalizations::of();
    const QList<WifiUpload> list = m_server->uploads();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const WifiUpload &u = *it;
        const qsizetype dot = u.name.lastIndexOf(u'.');
        QString text, tone = QStringLiteral("muted");
        // Progress is a share from 0 to 1 while the total is known, -1 for work under way without
        // a known share, and -2 for an upload that has ended.
        double progress = -2;
        switch (u.status) {
        case WifiUploadStatus::receiving:
            // The check also prevents a division by zero when no total is known. With 512 of 2048
            // bytes received, the text gets 25 and progress is 0.25.
            if (u.total > 0) {
                text = t.text(L10n::wifiTransferStatusReceiving, qint64(std::round(double(u.received) / double(u.total) * 100)));
                progress = double(u.received) / double(u.total);
            } else {
                text = t.text(L10n::wifiTransferStatusReceivingNoTotal);
                progress = -1;
            }
            break;
        case WifiUploadStatus::importing:
            text = t.text(L10n::wifiTransferStatusImporting);
            tone = QStringLiteral("accent");
            progress = -1;
            break;
        case WifiUploadStatus::done:
            text = t.text(L10n::wifiTransferStatusDone);
            tone = QStringLiteral("ok");
            break;
        case WifiUploadStatus::duplicate:
            text = t.text(L10n::wifiTransferStatusDuplicate);
            tone = QStringLiteral("ok");
            break;
        case WifiUploadStatus::failed:
            text = t.text(L10n::wifiTransferStatusFailed);
            tone = QStringLiteral("bad");
            break;
        case WifiUploadStatus::skipped:
            text = t.text(L10n::wifiTransferStatusSkipped);
            tone = QStringLiteral("bad");
            break;
        }
        // The format is what follows the last dot, in upper case and cut to four characters:
        // "story.epub" gives EPUB, "notes.markdown" gives MARK, and a name without a dot gives an
        // empty text.
        out.append(QVariantMap{{QStringLiteral("name"), u.name},
                               {QStringLiteral("format"), dot >= 0 ? u.name.mid(dot + 1).toUpper().left(4) : QString()},
                               {QStringLiteral("status"), wifiUploadStatusName(u.status)},
                               {QStringLiteral("statusText"), text.toUpper()},
                               {QStringLiteral("tone"), tone},
                               {QStringLiteral("progress"), progress},
                               {QStringLiteral("bookKey"), u.bookKey.value_or(QString())},
                               {QStringLiteral("hasError"), bool(u.error)}});
    }
    return out;
}

// Sums the uploads into up to three parts. Duplicates count as on the shelf, and failed uploads
// count together with skipped ones. Two done, one duplicate and one importing give a shelf count
// of 3 and an active count of 1, with no third part. The shelf part is shown even at 0.
QString WifiTransferModel::counts() const
{
    if (!m_server)
        return {};
    qint64 shelf = 0, active = 0, skipped = 0;
    for (const WifiUpload &u : m_server->uploads()) {
        if (u.status == WifiUploadStatus::done || u.status == WifiUploadStatus::duplicate)
            ++shelf;
        else if (u.status == WifiUploadStatus::receiving || u.status == WifiUploadStatus::importing)
            ++active;
        else
            ++skipped;
    }
    const AppLocalizations &t = AppLocalizations::of();
    QStringList parts{t.text(L10n::wifiTransferCountShelf, shelf)};
    if (active > 0)
        parts << t.text(L10n::wifiTransferCountActive, active);
    if (skipped > 0)
        parts << t.text(L10n::wifiTransferCountSkipped, skipped);
    return parts.join(QStringLiteral(" · ")).toUpper();
}

void WifiTransferModel::activate(int row)
{
    if (!m_server)
        return;
    const QList<WifiUpload> list = m_server->uploads();
    const qsizetype index = list.size() - 1 - row;  // rows are newest first
    // With five uploads, row 0 maps to index 4 and row 5 to -1, which is refused here. A negative
    // row would map past the end of the list, hence its own check.
    if (row < 0 || index < 0)
        return;
    const WifiUpload &u = list.at(index);
    // The key is percent-encoded so that a slash or question mark in it cannot split the route.
    // Rows still in progress, and skipped ones, do nothing.
    if (u.bookKey && (u.status == WifiUploadStatus::done || u.status == WifiUploadStatus::duplicate))
        emit pushRequested(QStringLiteral("/books/") + QString::fromUtf8(QUrl::toPercentEncoding(*u.bookKey)));
    else if (u.status == WifiUploadStatus::failed && u.error)
        emit notice(importErrorCopy(AppLocalizations::of(), u.error, false).message);
}

// Imports one received file and reports how it went. It touches no member of the model, and its
// parameters are taken by value because the coroutine still needs them after it has suspended at
// co_await.
QCoro::Task<WifiImportResult> WifiTransferModel::importReceived(QString path, QString name)
{
    LocalImportQueue &queue = LocalImportQueue::instance();
    ImportFill fill = [path](QString target) -> QCoro::Task<> {
        // QFile::rename does not overwrite an existing file, so the target is cleared first.
        QFile::remove(target);
        if (!QFile::rename(path, target)) {
            if (!QFile::copy(path, target))
                throw BookFileError("Cannot move the received file");
            // After a copy the received file still exists and has to be deleted; after a rename it
            // is already gone.
            QFile::remove(path);
        }
        co_return;
    };
    const QString id = queue.enqueueFetched(name, std::move(fill), QStringLiteral("wifi"));
    auto wait = queue.waitFor(id);
    const LocalImportTask task = co_await std::move(wait);
    // The file is still here if the fill step did not run or could not move it. Nothing needs it
    // once the task has ended.
    if (QFile::exists(path))
        QFile::remove(path);
    WifiImportResult result;
    if (task.status == LocalImportStatus::done) {
        result.status = WifiUploadStatus::done;
        if (task.book)
            result.bookKey = task.book->bookKey;
        co_return result;
    }
    // A task that ended without being done and without an error is treated as cancelled, so the
    // rethrow below always has an exception to throw; rethrowing a null pointer is undefined.
    result.error = task.error ? task.error : std::make_exception_ptr(ImportCancelledError());
    result.status = WifiUploadStatus::failed;
    // Rethrowing is how the type of a stored exception can be told apart. Unsupported formats
    // become skipped, a duplicate carries the key of the book already present so that its row can
    // open it, and any other type keeps the failed status set above.
    try {
        std::rethrow_exception(result.error);
    } catch (const UnsupportedFormatError &) {
        result.status = WifiUploadStatus::skipped;
    } catch (const ComicUnsupportedContainerError &) {
        result.status = WifiUploadStatus::skipped;
    } catch (const DuplicateBookError &e) {
        result.status = WifiUploadStatus::duplicate;
        result.bookKey = e.bookKey;
    } catch (...) {
    }
    co_return result;
}
