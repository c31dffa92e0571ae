/*
 * Lets QML fetch a text by key name. The name is looked up in the sorted key index, the loosely
 * typed arguments are converted to the kinds declared there for that key, and the catalogue in
 * force formats the result. An unknown name or a wrong argument count is logged and returns the
 * key itself. No text is held here; the language signal is only passed on, so that bindings
 * evaluate again.
 */
#include "l10n/app_localizations_qml.h"

#include "l10n/catalogue_data.h"
#include "l10n/localizations.h"

#include "core/logging/log.h"

#include <cstring>

AppLocalizationsQml::AppLocalizationsQml(QObject *parent) : QObject(parent)
{
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &AppLocalizationsQml::languageChanged);
}

QString AppLocalizationsQml::localeName() const
{
    return AppLocalizations::of().localeName();
}

int AppLocalizationsQml::keyId(const QString &key)
{
    // The names are sorted (keys.json order), so a binary search finds one.
    const QByteArray name = key.toLatin1();
    int low = 0;
    int high = l10nKeyIndex.keyCount - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        // strcmp orders by byte value, so the index must be sorted the same way. With five keys
        // the search tries 2 first, then 0 or 3.
        const int order = std::strcmp(l10nKeyIndex.names + l10nKeyIndex.nameOffsets[mid], name.constData());
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

QString AppLocalizationsQml::text(const QString &key, const QVariantList &args)
{
    const int id = keyId(key);
    if (id < 0) {
        logLine(QStringLiteral("l10n"), QStringLiteral("AppLocalizations.tr: no text has the key \"%1\"").arg(key));
        return key;
    }
    const char *kinds = l10nKeyIndex.kinds + l10nKeyIndex.kindOffsets[id];
    const qsizetype declared = qsizetype(std::strlen(kinds));
    if (declared != args.size()) {
        logLine(QStringLiteral("l10n"), QStringLiteral("AppLocalizations.tr: \"%1\" takes %2 argument(s), not %3")
                                            .arg(key)
                                            .arg(declared)
                                            .arg(args.size()));
        return key;
    }
    // L10nArg keeps a pointer to the string, so each converted text needs a home that outlives the
    // list. Four slots match the widest tr() overload.
    QString strings[4];
    QList<L10nArg> list;
    list.reserve(declared);
    for (qsizetype i = 0; i < declared; ++i) {
        switch (kinds[i]) {
        case 'i':
            list.append(L10nArg(args.at(i).toLongLong()));
            break;
        case 's':
            strings[i] = args.at(i).toString();
            list.append(L10nArg(strings[i]));
            break;
        default:
            list.append(L10nArg(args.at(i)));
            break;
        }
    }
    return AppLocalizations::of().format(quint32(id), list.constData(), int(list.size()));
}
