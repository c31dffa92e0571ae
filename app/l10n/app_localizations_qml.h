#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// QML singleton AppLocalizations: every text of the catalogue in force through one invokable, by key name with
// the key's arguments in their declared order. A binding follows a change of language when it reads the text
// through `of`, which notifies with the language:
//     Text { text: AppLocalizations.of.tr("commonSave") }
//     Text { text: AppLocalizations.of.tr("ttsSleepChaptersLeft", count) }
// An unknown key or a wrong number of arguments gives the key itself and a warning.
class AppLocalizationsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLocalizations)
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(AppLocalizationsQml *of READ of NOTIFY languageChanged)
public:
    explicit AppLocalizationsQml(QObject *parent = nullptr);

    QString localeName() const;
    AppLocalizationsQml *of() { return this; }

    Q_INVOKABLE QString tr(const QString &key) const { return text(key, {}); }
    Q_INVOKABLE QString tr(const QString &key, const QVariant &a) const { return text(key, {a}); }
    Q_INVOKABLE QString tr(const QString &key, const QVariant &a, const QVariant &b) const
    {
        return text(key, {a, b});
    }
    Q_INVOKABLE QString tr(const QString &key, const QVariant &a, const QVariant &b, const QVariant &c) const
    {
        return text(key, {a, b, c});
    }
    Q_INVOKABLE QString tr(const QString &key, const QVariant &a, const QVariant &b, const QVariant &c,
                           const QVariant &d) const
    {
        return text(key, {a, b, c, d});
    }

    // The text of a key named at run time, each argument converted to the key's declared kind (an int from a
    // number, a String by its text form, an Object as it is).
    static QString text(const QString &key, const QVariantList &args);
    // The key's number, -1 for a name that is no key.
    static int keyId(const QString &key);

signals:
    void languageChanged();
};
