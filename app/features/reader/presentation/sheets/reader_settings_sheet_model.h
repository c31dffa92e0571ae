#pragma once

#include "features/reader/presentation/providers/reader_spacing_slider.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ReaderPrefsNotifier;
struct ReaderPrefs;
struct ReaderSheetColors;

// A sheet colour set for QML ("bg", "surface", "text", "textSecondary", "textTertiary", "divider", "border",
// "accent", "danger", "handle").
QVariantMap sheetColorsMap(const ReaderSheetColors &c);
// The colours of sheets over the reader as the reader's settings stand now.
QVariantMap readerSheetColorsNow();

// The view model of the reader settings sheet (Text, Look and Reading tabs). It reads the live reader
// preferences, derives everything the rows show (marks, read-outs, which rows exist) and writes each change at
// once through the preferences notifier without waiting; it keeps no copy of the preferences. The sheet's
// inputs (chapter, family key, book and right-to-left flags, whether reload and report actions exist) are set
// by the opener. Links to other sheets are signals the opener answers.
class ReaderSettingsSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QVariantMap prefs READ prefs NOTIFY prefsChanged)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY prefsChanged)
    // The page colours of the chosen reader theme (background, text, secondary text), for a preview of the page.
    Q_PROPERTY(QVariantMap themeColors READ themeColors NOTIFY prefsChanged)
    Q_PROPERTY(bool eink READ eink NOTIFY prefsChanged)
    Q_PROPERTY(QVariantMap textTab READ textTab NOTIFY prefsChanged)
    Q_PROPERTY(QVariantMap readingTab READ readingTab NOTIFY readingTabChanged)
    Q_PROPERTY(QVariantMap lookTab READ lookTab NOTIFY lookTabChanged)

    Q_PROPERTY(int chapterIndex MEMBER m_chapterIndex NOTIFY inputsChanged)
    Q_PROPERTY(QString familyKey MEMBER m_familyKey NOTIFY inputsChanged)
    Q_PROPERTY(bool isBook MEMBER m_isBook NOTIFY inputsChanged)
    Q_PROPERTY(bool rightToLeft MEMBER m_rightToLeft NOTIFY inputsChanged)
    Q_PROPERTY(bool hasReload MEMBER m_hasReload NOTIFY inputsChanged)
    Q_PROPERTY(bool hasReport MEMBER m_hasReport NOTIFY inputsChanged)
    Q_PROPERTY(double windowWidth MEMBER m_windowWidth NOTIFY inputsChanged)

public:
    explicit ReaderSettingsSheetModel(QObject *parent = nullptr);
    ~ReaderSettingsSheetModel() override;

    // The notifier written to; by default the application's.
    void setNotifier(ReaderPrefsNotifier *notifier);
    // The imported fonts (default: the installed library, else the application's).
    void setFontLibrary(class LocalFontLibrary *library);

    int currentTab() const { return m_currentTab; }
    QVariantMap prefs() const;
    QVariantMap colors() const;
    QVariantMap themeColors() const;
    bool eink() const;
    QVariantMap textTab() const;
    QVariantMap readingTab() const;
    QVariantMap lookTab() const;

    // Tabs: a tap on the bar (the view moves its pager when this returns true) and a settled swipe.
    Q_INVOKABLE bool setTab(int index);
    Q_INVOKABLE void pageChanged(int index);

    // Plain fields by name (numbers, texts, flags), written without waiting.
    Q_INVOKABLE void set(const QString &field, const QVariant &value);
    // Text tab.
    Q_INVOKABLE void setFontSize(double value);
    Q_INVOKABLE void tapCustomSpacing(const QString &field);
    Q_INVOKABLE void commitSpacing(const QString &field, double value);
    Q_INVOKABLE ReaderSpacingSlider *spacingSlider(const QString &field);
    // Reading tab.
    Q_INVOKABLE void setTapScrollPercent(double value);
    Q_INVOKABLE void toggleBatteryPercent();
    Q_INVOKABLE void setLongPressAction(const QString &key);
    Q_INVOKABLE void toggleToolbarAction(const QString &key);
    // Asks the opener for the reader actions sheet with the actions this reader offers.
    Q_INVOKABLE void openReaderActions();
    // Look tab.
    Q_INVOKABLE void pickPreset(const QString &key);
    Q_INVOKABLE void pickCustomTheme(const QString &id);
    Q_INVOKABLE void deleteCustomTheme(const QString &id);
    Q_INVOKABLE void setFollowDevice(bool on);
    Q_INVOKABLE void editFollowSlot(bool dark);
    Q_INVOKABLE void clearBackground();
    Q_INVOKABLE void setPresetBackground(const QString &presetId);
    Q_INVOKABLE void selectCustomBackground(const QString &fileName);
    // A picked picture (a path or a file: URL); empty means the picker was cancelled.
    Q_INVOKABLE void importBackground(const QString &picked);
    Q_INVOKABLE void deleteBackground(const QString &fileName);
    Q_INVOKABLE void setDim(double value);
    Q_INVOKABLE QString backgroundPath(const QString &fileName) const;
    // Re-reads the stored pictures (also done when the sheet opens and after an import or deletion).
    Q_INVOKABLE void refreshBackgroundFiles();

    QStringList backgroundFiles() const { return m_backgroundFiles; }

signals:
    void currentTabChanged();
    void prefsChanged();
    void readingTabChanged();
    void lookTabChanged();
    void inputsChanged();
    // Links the opener answers (the pickers and other areas' sheets).
    void webFontPickerRequested();
    void localFontPickerRequested();
    void customThemePickerRequested(const QString &themeId);
    void termRulesRequested(const QString &familyKey);
    void readerActionsRequested(const QVariantList &available);
    void reloadRequested();
    void reportRequested();

private:
    ReaderPrefsNotifier &notifier() const;
    const ReaderPrefs &state() const;
    void connectNotifier();

    class LocalFontLibrary *fontLibrary() const;

    mutable QPointer<ReaderPrefsNotifier> m_notifier;
    mutable class LocalFontLibrary *m_fontLibrary = nullptr;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_filesConnection;
    int m_currentTab = 0;
    int m_chapterIndex = 0;
    QString m_familyKey;
    bool m_isBook = false;
    bool m_rightToLeft = false;
    bool m_hasReload = false;
    bool m_hasReport = false;
    double m_windowWidth = 0;
    ReaderThemeEditSlot m_editSlot;
    QStringList m_backgroundFiles;
    quint64 m_listGeneration = 0;
    QHash<QString, ReaderSpacingSlider *> m_sliders;
};
