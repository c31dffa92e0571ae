#pragma once

#include "features/reader/data/custom_font_import.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

// One imported font as the pickers show it.
struct LocalFontEntry {
    QString id;
    QString displayName;
    qint64 sizeBytes = 0;
    int faceCount = 0;
    QStringList scriptLabels; // the covered scripts' labels, in the font's order
    bool operator==(const LocalFontEntry &) const = default;
};

// Why one picked file was refused; `limit` means the limit of imported fonts was reached.
enum class LocalFontProblem { limit, notAFont, webFont, tooLarge, damaged };
struct LocalFontFailure {
    QString fileName;
    LocalFontProblem problem = LocalFontProblem::notAFont;
};
struct LocalFontImportResult {
    QList<LocalFontEntry> added;
    QList<LocalFontFailure> failures;
};

// What the settings sheet and the imported-fonts picker need of the imported fonts: the list, the text
// engine's registry (loaded, broken, family names) and the list operations. A view model without an installed
// library (tests install fakes) makes an AppLocalFontLibrary of its own over the application's imported fonts.
class LocalFontLibrary : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<LocalFontEntry> fonts() const = 0;
    virtual bool isLoaded(const QString &id) const = 0;
    virtual bool isBroken(const QString &id) const = 0;
    virtual QString familyFor(const QString &id) const = 0;
    virtual QCoro::Task<bool> ensureLoaded(QString id) = 0;
    virtual QCoro::Task<> clearBroken(QString id) = 0;
    virtual QCoro::Task<LocalFontImportResult> importFiles(QList<PickedFontFile> files) = 0;
    // Loads the font and makes it the reader font; false when it could not be loaded.
    virtual QCoro::Task<bool> use(QString id) = 0;
    virtual QCoro::Task<> rename(QString id, QString name) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;

    static LocalFontLibrary *current();
    static void install(LocalFontLibrary *library);

    // The installed library, else a new AppLocalFontLibrary owned by `owner`.
    static LocalFontLibrary *currentOr(QObject *owner);

signals:
    // The list changed, or a font finished loading, failed, or lost its broken mark.
    void changed();
};

// The application's imported fonts: CustomFontsNotifier's list and CustomFontRegistry, read when it is made.
class AppLocalFontLibrary : public LocalFontLibrary
{
    Q_OBJECT
public:
    explicit AppLocalFontLibrary(QObject *parent = nullptr);

    QList<LocalFontEntry> fonts() const override;
    bool isLoaded(const QString &id) const override;
    bool isBroken(const QString &id) const override;
    QString familyFor(const QString &id) const override;
    QCoro::Task<bool> ensureLoaded(QString id) override;
    QCoro::Task<> clearBroken(QString id) override;
    QCoro::Task<LocalFontImportResult> importFiles(QList<PickedFontFile> files) override;
    QCoro::Task<bool> use(QString id) override;
    QCoro::Task<> rename(QString id, QString name) override;
    QCoro::Task<> remove(QString id) override;

private:
    std::optional<CustomFont> find(const QString &id) const;
    class CustomFontsNotifier *m_fonts;
    class CustomFontRegistry *m_registry;
};
