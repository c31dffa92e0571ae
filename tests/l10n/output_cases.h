#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// The argument values the catalogue's output fixture uses for a key, from the key's declared arguments
// ([["name", "int" | "String" | "Object"], ...]). A key without an int argument gets one case; a key with int
// arguments gets every count of kCounts in all of them at once (both plurals of a message on the same branch)
// and, with more than one, in each alone while the others stay at 7. The counts cover the exact 0/1/2 forms,
// the CLDR categories of the catalogue languages (Spanish puts a million in "many"), four-digit grouping and a
// negative number. A String argument is "s-<name>", an Object argument (passed as a QVariant) "o-<name>".
namespace l10n_cases {

inline const QList<qint64> kCounts = {0, 1, 2, 3, 5, 7, 11, 21, 100, 1234, 1000000, 1234567, -1};

inline QJsonArray argumentsFor(const QJsonArray &declared, int only, qint64 count)
{
    QJsonArray args;
    for (qsizetype i = 0; i < declared.size(); ++i) {
        const QJsonArray arg = declared.at(i).toArray();
        const QString name = arg.at(0).toString();
        const QString kind = arg.at(1).toString();
        if (kind == QLatin1String("int"))
            args.append((only < 0 || only == i) ? count : 7);
        else if (kind == QLatin1String("String"))
            args.append(QStringLiteral("s-") + name);
        else
            args.append(QStringLiteral("o-") + name);
    }
    return args;
}

inline QList<QJsonArray> casesFor(const QJsonArray &declared)
{
    QList<int> ints;
    for (qsizetype i = 0; i < declared.size(); ++i) {
        if (declared.at(i).toArray().at(1).toString() == QLatin1String("int"))
            ints.append(int(i));
    }
    if (ints.isEmpty())
        return {argumentsFor(declared, -1, 0)};
    QList<QJsonArray> cases;
    for (qint64 count : kCounts)
        cases.append(argumentsFor(declared, -1, count));
    if (ints.size() > 1) {
        for (int only : ints) {
            for (qint64 count : kCounts) {
                const QJsonArray args = argumentsFor(declared, only, count);
                if (!cases.contains(args))
                    cases.append(args);
            }
        }
    }
    return cases;
}

} // namespace l10n_cases
