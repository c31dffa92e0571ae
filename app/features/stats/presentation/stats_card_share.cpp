/*
 * Turns a Quick item into a PNG, puts the caption on the clipboard and hands the file to the
 * desktop's delivery. share() is the way in from QML: it starts a detached coroutine around
 * shareCard(), logs the exception if that throws one, and reports the outcome through done().
 * shareCard() ends early, with no result, when there is no item or no picture.
 */
#include "features/stats/presentation/stats_card_share.h"

#include "core/desktop/exported_file_delivery.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/reader/presentation/highlight_share.h"
#include "shared/components/card_image_render.h"
#include "core/state/qml_singleton.h"

#include <QClipboard>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <stdexcept>

#ifndef VELMORA_PRODUCT_WEB_ADDRESS
#define VELMORA_PRODUCT_WEB_ADDRESS "https://velmora.app"
#endif

StatsCardShareService &StatsCardShareService::instance()
{
    return AppScope::instance().get<StatsCardShareService>();
}

std::unique_ptr<StatsCardShareService> StatsCardShareService::create(AppScope &)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<StatsCardShareService>(new StatsCardShareService());
}

StatsCardShareService *StatsCardShareService::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

QString StatsCardShareService::productWebAddress()
{
    QString address = QStringLiteral(VELMORA_PRODUCT_WEB_ADDRESS);
    // Added only when absent, so the address ends in one slash whether or not the build setting
    // has it.
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

QString StatsCardShareService::caption()
{
    return QStringLiteral("My reading recap on Velmora\n") + productWebAddress();
}

QCoro::Task<std::optional<QString>> StatsCardShareService::shareCard(QPointer<QQuickItem> boundary)
{
    if (!boundary)
        co_return std::nullopt;
    auto drawing = render ? render(boundary, kPixelRatio) : renderItemImage(boundary, kPixelRatio);
    QImage image = co_await std::move(drawing);
    if (image.isNull())
        co_return std::nullopt;
    // Written before the clipboard is touched, so a failed write throws and leaves the user's
    // clipboard as it was.
    PrivateCardFile file = writePrivateCardPng(image, QStringLiteral("velmora_reading_recap.png"));
    image = QImage(); // the picture is not kept
    if (file.path.isEmpty())
        throw std::runtime_error("the card could not be written");
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(caption());
    auto delivering = ExportedFiles::deliverExportedFile(QStringLiteral("image/png"), file.path);
    co_return co_await std::move(delivering);
}

void StatsCardShareService::share(QQuickItem *boundary)
{
    QPointer<StatsCardShareService> self(this);
    QPointer<QQuickItem> item(boundary);
    // The pointers are parameters because the coroutine frame keeps copies of those; captures
    // would be gone with the temporary lambda after the first suspension.
    [](QPointer<StatsCardShareService> self, QPointer<QQuickItem> item) -> QCoro::Task<> {
        QString saved;
        if (!self)
            co_return;
        try {
            auto sharing = self->shareCard(item);
            saved = (co_await std::move(sharing)).value_or(QString());
        } catch (const std::exception &e) {
            logLine(QStringLiteral("StatsShare"), QStringLiteral("card share failed: ") + QString::fromUtf8(e.what()));
        }
        // The service may have been destroyed during the wait.
        if (self)
            emit self->done(saved);
    }(self, item);
}
