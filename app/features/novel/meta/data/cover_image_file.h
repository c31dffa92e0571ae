#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class AppScope;

// A picked cover file that cannot be used (too big, unreadable, not a picture).
class CoverFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A cover picked from a file, made safe to keep: the file is read only up to a size cap, decoded under an
// allocation limit, scaled down to at most `maxWidth` pixels wide and re-encoded as JPEG, so what is stored
// as ".jpg" is one. Runs in a worker thread; throws CoverFileError.
struct CoverImageFile {
    static constexpr qint64 kMaxFileBytes = 40 * 1024 * 1024;
    static constexpr int kMaxWidth = 2000;
    static constexpr int kQuality = 85;
    static QCoro::Task<QByteArray> loadAsJpeg(QString path);
    static QByteArray loadAsJpegNow(const QString &path); // the worker's part
};

// The platform's picture chooser. Until a desktop file chooser is installed (installFactory), nothing is picked.
class CoverImagePicker
{
public:
    virtual ~CoverImagePicker() = default;
    static CoverImagePicker &instance();
    static std::unique_ptr<CoverImagePicker> create(AppScope &);
    // What create() makes from now on (the desktop layer's chooser).
    static void installFactory(std::function<std::unique_ptr<CoverImagePicker>()> factory);
    // A local file path, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImage();
};
