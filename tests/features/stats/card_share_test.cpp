// Sharing a statistics card: drawn at pixel ratio 3, written privately as PNG, handed to the file delivery, the
// caption on the clipboard; nothing without a card or a picture.

#include "core/desktop/exported_file_delivery.h"
#include "core/state/app_scope.h"
#include "features/stats/presentation/stats_card_share.h"
#include "support/run_task.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StatsCardShare, ThePictureGoesToTheDeliveryAndTheCaptionToTheClipboard)
{
    QTemporaryDir downloads;
    // Downloads directory and dialog are static settings shared by the whole process, hence the
    // reset at the end.
    ExportedFiles::setDownloadsDirectory(downloads.path());
    QString offered;
    // Accepts the proposed name and folder at once, noting the name so the test can tell whether a
    // dialog was asked for.
    ExportedFiles::setSaveDialog([&offered](QString name, QString folder, QString) -> QCoro::Task<std::optional<QString>> {
        offered = name;
        co_return folder + QStringLiteral("/") + name;
    });
    ScopedAppScope scope;
    StatsCardShareService &service = StatsCardShareService::instance();
    qreal ratio = 0;
    // Draws a plain image at the size asked for: a card of 120 x 80 at ratio 3 gives 360 x 240
    // pixels.
    service.render = [&ratio](QPointer<QQuickItem> item, qreal pixelRatio) -> QCoro::Task<QImage> {
        ratio = pixelRatio;
        QImage image(QSize(int(item->width() * pixelRatio), int(item->height() * pixelRatio)), QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        co_return image;
    };
    QQuickItem card;
    card.setSize(QSizeF(120, 80));
    auto sharing = service.shareCard(&card);
    const std::optional<QString> saved = runTask(sharing);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ratio, 3);
    EXPECT_EQ(offered, "velmora_reading_recap.png");
    // Reads the size back from the saved file, which shows that a readable image was written.
    EXPECT_EQ(QImageReader(*saved).size(), QSize(360, 240));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "My reading recap on Velmora\nhttps://velmora.app/");

    // No card, or no picture: nothing is offered.
    offered.clear();
    auto none = service.shareCard(nullptr);
    EXPECT_FALSE(runTask(none));
    // A null image stands for a drawing that failed; the share then ends without a path.
    service.render = [](QPointer<QQuickItem>, qreal) -> QCoro::Task<QImage> { co_return QImage(); };
    auto empty = service.shareCard(&card);
    EXPECT_FALSE(runTask(empty));
    EXPECT_TRUE(offered.isEmpty());
    // The dialog holds a reference to a local variable, so it must not outlive this test.
    ExportedFiles::setSaveDialog({});
    ExportedFiles::setDownloadsDirectory(std::nullopt);
}
