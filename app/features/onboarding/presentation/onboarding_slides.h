#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

// What the welcome slide shows besides its headline: the two store ratings and the reader reviews of the
// social-proof configuration (following new remote values and the language in force) and the language pill (the override's flag and native name, or nothing while
// the interface follows the system).
class WelcomeSlideState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appStoreRating READ appStoreRating NOTIFY changed)
    Q_PROPERTY(QString playStoreRating READ playStoreRating NOTIFY changed)
    // The reviews in configuration order: { quote (in the language in force), name, store, android }.
    Q_PROPERTY(QVariantList reviews READ reviews NOTIFY changed)
    Q_PROPERTY(bool followsSystem READ followsSystem NOTIFY changed)
    Q_PROPERTY(QString languageFlag READ languageFlag NOTIFY changed)
    Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
public:
    explicit WelcomeSlideState(QObject *parent = nullptr);

    QString appStoreRating() const { return m_appStore; }
    QString playStoreRating() const { return m_playStore; }
    QVariantList reviews() const { return m_reviews; }
    bool followsSystem() const { return m_name.isEmpty(); }
    QString languageFlag() const { return m_flag; }
    QString languageName() const { return m_name; }

    // The pill's tap: the application's language sheet, which the root view presents (set by the root; without
    // one the tap does nothing).
    static std::function<void()> &languageSheetOpener();
    Q_INVOKABLE void openLanguageSheet();

signals:
    void changed();

private:
    void refresh();
    QString m_appStore;
    QString m_playStore;
    QVariantList m_reviews;
    QString m_flag;
    QString m_name;
};

// The theme slide's choices, read from and written through the notifiers that own them (app theme mode,
// e-ink mode, accent, the reader's settings); the slide keeps no copy. A choice equal to the current one
// writes nothing.
class ThemeSlideChoices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString readerTheme READ readerTheme NOTIFY changed)
    Q_PROPERTY(bool eink READ eink NOTIFY changed)
    Q_PROPERTY(QString accentName READ accentName NOTIFY changed)
    // The five reader cards: { key, label, bg, text, textSecondary, selected }.
    Q_PROPERTY(QVariantList readerCards READ readerCards NOTIFY changed)
    // The app's light and dark palettes as the app cards' miniature pages show them: { background, text }.
    Q_PROPERTY(QVariantMap lightPage READ lightPage CONSTANT)
    Q_PROPERTY(QVariantMap darkPage READ darkPage CONSTANT)
public:
    explicit ThemeSlideChoices(QObject *parent = nullptr);

    QString readerTheme() const;
    bool eink() const;
    QString accentName() const;
    QVariantList readerCards() const;
    static QVariantMap lightPage();
    static QVariantMap darkPage();

    // The card shown selected for a reader theme: "oled" also for "black", none ("") for "eink".
    static QString selectedReaderCard(const QString &readerTheme);

    // `mode` is an AppThemeModeNotifier::Mode.
    Q_INVOKABLE void selectApp(int mode);
    Q_INVOKABLE void selectReader(const QString &key);
    Q_INVOKABLE void toggleEink(bool on);

    // The same as awaitable tasks.
    QCoro::Task<> runSelectReader(QString key);
    // E-ink on also picks the "eink" reader theme; off again picks "light" when the reader theme was "eink".
    QCoro::Task<> runToggleEink(bool on);

signals:
    void changed();
};
