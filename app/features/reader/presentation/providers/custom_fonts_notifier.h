#pragma once

#include "core/storage/custom_font.h"
#include "features/reader/data/custom_font_import.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <memory>
#include <optional>

class AppScope;
class CustomFontRegistry;
class ReaderPrefsNotifier;

// The installed imported fonts: read from the font storage when first asked for, then changed only by
// import (appends), delete (removes) and rename (replaces in place). Also the imported font the reader
// settings use, when it is loaded.
class CustomFontsNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY fontsChanged)
    Q_PROPERTY(QString error READ error NOTIFY fontsChanged)
    // Each font as {id, family, displayName, sizeBytes, faceCount, scripts, broken}.
    Q_PROPERTY(QVariantList fonts READ fontsList NOTIFY fontsChanged)
    // The active imported font's id, empty when the reader font is no loaded imported font.
    Q_PROPERTY(QString activeFontId READ activeFontId NOTIFY activeChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)

public:
    static CustomFontsNotifier &instance();
    static std::unique_ptr<CustomFontsNotifier> create(AppScope &);
    // Null: the application's registry and settings notifier.
    explicit CustomFontsNotifier(CustomFontRegistry *registry = nullptr, ReaderPrefsNotifier *prefs = nullptr,
                                 QObject *parent = nullptr);
    ~CustomFontsNotifier() override;

    // The list, read from storage on first use (empty when the storage root is not set).
    QCoro::Task<QList<CustomFont>> fonts();
    // Reads the list from storage again once it was read (a restore replaced the font files); a read under
    // way is followed by a fresh one.
    void invalidate();
    std::optional<QList<CustomFont>> current() const { return m_fonts; }
    bool loading() const { return !m_fonts && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QVariantList fontsList() const;
    std::optional<CustomFont> activeCustomFont() const;
    QString activeFontId() const;
    bool importing() const { return m_importing; }

    QCoro::Task<CustomFontImportResult> importFiles(QList<PickedFontFile> files);
    // Loads the font into the engine, then makes it the reader font; false when it could not be loaded.
    QCoro::Task<bool> use(CustomFont font);
    QCoro::Task<> remove(QString fontId);
    QCoro::Task<> rename(QString fontId, QString name);

    // From QML (not awaited; failures are logged). `paths` are local file paths or file URLs.
    Q_INVOKABLE void importPaths(const QStringList &paths);
    Q_INVOKABLE void useFont(const QString &fontId);
    Q_INVOKABLE void deleteFont(const QString &fontId);
    Q_INVOKABLE void renameFont(const QString &fontId, const QString &name);
    Q_INVOKABLE void clearBroken(const QString &fontId);

signals:
    void fontsChanged();
    void activeChanged();
    void importingChanged();
    // An import from QML ended: how many fonts it added and each failure as {file, problem} ("" at the limit).
    void importFinished(int added, const QVariantList &failures);

private:
    CustomFontRegistry &registry();
    ReaderPrefsNotifier &prefs();
    void setFonts(QList<CustomFont> fonts);
    void startReading();
    void followPrefs();

    CustomFontRegistry *m_registry = nullptr;
    ReaderPrefsNotifier *m_prefs = nullptr;
    std::optional<QList<CustomFont>> m_fonts;
    bool m_reading = false;
    bool m_readAgain = false;
    QString m_error;
    QString m_lastFontFamily;
    bool m_importing = false;
    bool m_followingPrefs = false;
};
