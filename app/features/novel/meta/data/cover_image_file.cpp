/*
 * Turns a picked picture file into bytes and an extension that agree, and supplies the chooser
 * that picks such files. load() runs loadNow() on a worker thread and throws its failure again in
 * the awaiting coroutine. loadNow() checks the size first, then decodes, and encodes anew when the
 * format or the width does not fit. The chooser comes from an installed factory if there is one
 * when create() runs, and otherwise is the default that picks nothing.
 */
#include "features/novel/meta/data/cover_image_file.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "shared/utils/picture_encoding.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

// Takes what follows the last dot, in lower case: "a.b.PNG" gives "png", while "cover" and
// "cover.gif" both give "jpg".
QString CoverImageFile::extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QStringList kept{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")};
    return kept.contains(ext) ? ext : QStringLiteral("jpg");
}


CoverImageFile::Picked CoverImageFile::loadNow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CoverFileError("cannot open the picked file");
    if (file.size() <= 0 || file.size() > kMaxFileBytes)
        throw CoverFileError("picked file is empty or too large");
    // One byte more than the cap is asked for, so a file that grew after the size check is
    // noticed: a full read of cap + 1 bytes is refused below instead of being cut off.
    const QByteArray raw = file.read(kMaxFileBytes + 1);
    if (raw.size() > kMaxFileBytes)
        throw CoverFileError("picked file is too large");
    QBuffer buffer;
    buffer.setData(raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoding is bounded whatever the header claims (a small file may announce a huge picture).
    reader.setAllocationLimit(256);
    // Orientation is applied by read(), while size() still gives the stored dimensions. A photo
    // stored as 1500x3000 with a quarter turn passes the width test below and comes out 3000 wide,
    // which is why the width is checked again after decoding.
    reader.setAutoTransform(true);
    Picked picked;
    picked.extension = extensionOf(QFileInfo(path).fileName());
    const QByteArray wanted = pictureFormatOf(picked.extension);
    // Both spellings of JPEG are folded into one so that the comparison with the wanted format
    // does not fail on the name alone.
    const QByteArray found = reader.format() == "jpg" ? QByteArray("jpeg") : reader.format();
    const QSize size = reader.size();
    const bool scaled = size.isValid() && size.width() > kMaxWidth;
    // Scaling while decoding avoids holding the full picture: 4000x6000 becomes 2000x3000. The
    // product is taken in 64 bits so that it cannot overflow, and a 5000x2 strip, whose height
    // would round down to 0, keeps a height of 1.
    if (scaled)
        reader.setScaledSize(QSize(kMaxWidth, qMax(1, int(qint64(size.height()) * kMaxWidth / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        throw CoverFileError(("picked file is not a picture: " + reader.errorString()).toStdString());
    // All three conditions matter: a file named .jpg that holds PNG data is small enough but still
    // goes on to be encoded as JPEG.
    if (!scaled && image.width() <= kMaxWidth && found == wanted) {
        // Already the picture its name says, at a size that may be kept: stored as picked.
        picked.bytes = raw;
        return picked;
    }
    if (image.width() > kMaxWidth)
        image = image.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
    picked.bytes = encodePicture(image, wanted, kQuality);
    if (picked.bytes.isEmpty() && wanted != "jpeg") {
        // A format this build cannot write (webp without its plug-in) is stored as JPEG, and named so.
        picked.extension = QStringLiteral("jpg");
        picked.bytes = encodePicture(image, "jpeg", kQuality);
    }
    if (picked.bytes.isEmpty())
        throw CoverFileError("could not encode the picture");
    return picked;
}

QCoro::Task<CoverImageFile::Picked> CoverImageFile::load(QString path)
{
    // Errors come back as text: an exception crossing the worker would arrive wrapped.
    auto future = QtConcurrent::run([path]() -> std::pair<Picked, QString> {
        try {
            return {loadNow(path), QString()};
        } catch (const std::exception &e) {
            return {Picked{}, QString::fromUtf8(e.what())};
        }
    });
    auto done = qCoro(future).waitForFinished();
    co_await done;
    // The future has finished by now, so result() does not block. An empty error text means
    // success, and the picture beside it is then valid.
    const auto [picked, error] = future.result();
    if (!error.isEmpty())
        throw CoverFileError(error.toStdString());
    co_return picked;
}

CoverImagePicker &CoverImagePicker::instance()
{
    return AppScope::instance().get<CoverImagePicker>();
}

namespace {
// A function-local static is built on first use, so installing a factory does not depend on the
// order in which other statics are initialised.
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

// The default answers as a cancelled choice does, so a caller needs no separate case for it; the
// log line tells the two apart.
QCoro::Task<std::optional<QString>> CoverImagePicker::pickImage()
{
    logLine(QStringLiteral("NovelCustomize"), QStringLiteral("no picture chooser installed"));
    co_return std::nullopt;
}
