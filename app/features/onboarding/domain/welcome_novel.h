#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AppScope;

// The welcome novel: a short guide ("local:welcome") put into an empty library when onboarding completes, in
// the interface language, with every chapter already stored. It follows later language changes and restores a
// chapter whose file went missing. Its texts are application assets: "<root>/<lang>/manifest.json" and the
// chapter files it names (root ":/assets/welcome_novel").
//
// No entry point fails: errors are logged under "[WelcomeNovelSeeder]" and leave what was there. Chapter files
// are always written before the rows that point at them, and the rows of one seeding or one follow are written
// in one transaction, so a crash in between leaves old rows on valid files (a later follow rewrites both).
class WelcomeNovelSeeder : public QObject
{
    Q_OBJECT
public:
    struct Chapter {
        QString content;
        QString title;
    };
    static const QString &novelKey();
    // The twelve languages the guide ships in, in the order a seeded novel's language is detected.
    static const QStringList &languages();
    // The language code of a locale name, lower case, with the deprecated "in" read as "id".
    static QString languageCode(const QString &locale);
    // The guide's language for a locale name: its language code ("in" read as "id") when one of the twelve,
    // else "en". Region and script play no part.
    static QString languageFor(const QString &locale);

    WelcomeNovelSeeder();
    ~WelcomeNovelSeeder() override;
    static WelcomeNovelSeeder &instance();
    static std::unique_ptr<WelcomeNovelSeeder> create(AppScope &);

    // Seeds the guide once per database: only into an empty library, stamping the decision either way.
    QCoro::Task<> seedIfNeeded();
    // Switches a seeded guide to the interface language; calls run one after another, in call order.
    QCoro::Task<> followUiLanguage();
    // Rewrites the chapter from the assets into the chapter store and its row; none for any other key or an
    // index outside the guide.
    virtual QCoro::Task<std::optional<Chapter>> restoreChapter(QString novelKey, int index);

    // The language whose guide carries this title, or none: the stored row keeps no language of its own, and each
    // language's guide has its own title.
    std::optional<QString> languageOfTitle(const QString &title);

    // Tests: another asset folder (holding "<lang>/manifest.json") and a fixed interface locale.
    void setAssetRoot(const QString &root);
    void setLocaleForTests(std::optional<QString> locale) { m_localeForTests = std::move(locale); }

signals:
    void followIdle();

private:
    QString uiLanguage() const;
    QString loadText(const QString &lang, const QString &file);
    QJsonObject loadManifest(const QString &lang);
    QCoro::Task<QMap<int, QString>> writeContent(QString lang, QJsonObject manifest, QDateTime now);
    QCoro::Task<QString> seededLanguage();
    QCoro::Task<> follow();

    QString m_root;
    QHash<QString, QString> m_texts;
    std::optional<QString> m_localeForTests;
    bool m_following = false;
};
