#pragma once

#include <QString>
#include <QVariant>

// A few English texts as the catalogue made them when every key was a generated C++ function (a virtual member
// of the language class per key), kept to measure the formatter against them in the same run.
class GeneratedFunctions
{
public:
    virtual ~GeneratedFunctions() = default;
    const QString &localeName() const { return m_localeName; }

    virtual QString settingsAccentGold() const = 0;
    virtual QString ttsSleepChaptersLeft(qint64 count) const = 0;
    virtual QString libraryCategoryA11yTitles(const QString &name, qint64 count) const = 0;
    virtual QString epubExportDownloadedOf(qint64 downloaded, qint64 total) const = 0;
    virtual QString achA11yEarned(const QVariant &name, const QString &tier) const = 0;

private:
    QString m_localeName = QStringLiteral("en");
};

class GeneratedFunctionsEn final : public GeneratedFunctions
{
public:
    QString settingsAccentGold() const override;
    QString ttsSleepChaptersLeft(qint64 count) const override;
    QString libraryCategoryA11yTitles(const QString &name, qint64 count) const override;
    QString epubExportDownloadedOf(qint64 downloaded, qint64 total) const override;
    QString achA11yEarned(const QVariant &name, const QString &tier) const override;
};
