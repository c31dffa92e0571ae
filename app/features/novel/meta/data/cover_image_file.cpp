#include "features/novel/meta/data/cover_image_file.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

QByteArray CoverImageFile::loadAsJpegNow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CoverFileError("cannot open the picked file");
    if (file.size() <= 0 || file.size() > kMaxFileBytes)
        throw CoverFileError("picked file is empty or too large");
    const QByteArray raw = file.read(kMaxFileBytes + 1);
    if (raw.size() > kMaxFileBytes)
        throw CoverFileError("picked file is too large");
    QBuffer buffer;
    buffer.setData(raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoding is bounded whatever the header claims (a small file may announce a huge picture).
    reader.setAllocationLimit(256);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > kMaxWidth)
        reader.setScaledSize(QSize(kMaxWidth, qMax(1, int(qint64(size.height()) * kMaxWidth / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        throw CoverFileError(("picked file is not a picture: " + reader.errorString()).toStdString());
    if (image.width() > kMaxWidth)
        image = image.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: flatten onto white rather than black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpeg");
    writer.setQuality(kQuality);
    if (!writer.write(image))
        throw CoverFileError("could not encode the picture");
    return out;
}

QCoro::Task<QByteArray> CoverImageFile::loadAsJpeg(QString path)
{
    // Errors come back as text: an exception crossing the worker would arrive wrapped.
    auto future = QtConcurrent::run([path]() -> std::pair<QByteArray, QString> {
        try {
            return {loadAsJpegNow(path), QString()};
        } catch (const std::exception &e) {
            return {QByteArray(), QString::fromUtf8(e.what())};
        }
    });
    auto done = qCoro(future).waitForFinished();
    co_await done;
    const auto [bytes, error] = future.result();
    if (!error.isEmpty())
        throw CoverFileError(error.toStdString());
    co_return bytes;
}

CoverImagePicker &CoverImagePicker::instance()
{
    return AppScope::instance().get<CoverImagePicker>();
}

namespace {
std::function<std::unique_ptr<CoverImagePicker>()> &pickerFactory()
{
    static std::function<std::unique_ptr<CoverImagePicker>()> factory;
    return factory;
}
} // namespace

std::unique_ptr<CoverImagePicker> CoverImagePicker::create(AppScope &)
{
    if (pickerFactory())
        return pickerFactory()();
    return std::make_unique<CoverImagePicker>();
}

void CoverImagePicker::installFactory(std::function<std::unique_ptr<CoverImagePicker>()> factory)
{
    pickerFactory() = std::move(factory);
}

QCoro::Task<std::optional<QString>> CoverImagePicker::pickImage()
{
    logLine(QStringLiteral("NovelCustomize"), QStringLiteral("no picture chooser installed"));
    co_return std::nullopt;
}
