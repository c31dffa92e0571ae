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

// A cover picked from a file, made safe to keep: the file is read only up to a size cap and decoded under an
// allocation limit. Its extension is the one its name gives ("png", "jpg", "jpeg" or "webp"; "jpg" for anything
// else), and its bytes are always in the format that extension names: a picture that already is one and is at
// most `kMaxWidth` wide is kept as it is; any other is scaled down to that width and encoded in that format (a
// JPEG on white where the picture has transparency). Runs in a worker thread; throws CoverFileError.
struct CoverImageFile {
    static constexpr qint64 kMaxFileBytes = 40 * 1024 * 1024;
    static constexpr int kMaxWidth = 2000;
    static constexpr int kQuality = 85;
    struct Picked {
        QByteArray bytes;
        QString extension;
    };
    static QCoro::Task<Picked> load(QString path);
    static Picked loadNow(const QString &path); // the worker's part
    // The extension a picked file's name gives.
    static QString extensionOf(const QString &fileName);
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
