// Records every key's output in en, de and es for the argument cases of output_cases.h into
// outputs_<lang>.json, through the catalogue's typed members.
#include "l10n/gen/app_localizations_de.h"
#include "l10n/gen/app_localizations_en.h"
#include "l10n/gen/app_localizations_es.h"
#include "l10n/output_cases.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <map>
#include <memory>

namespace {

using Call = QString (*)(const AppLocalizations &, const QJsonArray &);
// Each entry pairs a key with a plain function pointer, so an entry can be a lambda only if it
// captures nothing. The function takes its arguments from the JSON array and passes them to the
// typed member.
const std::map<QString, Call> calls = {
#include "dump_calls.inc"
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString keysPath = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QFile keysFile(keysPath);
    keysFile.open(QIODevice::ReadOnly);
    const QJsonObject keys = QJsonDocument::fromJson(keysFile.readAll()).object();
    const std::pair<QString, std::shared_ptr<AppLocalizations>> languages[] = {
        {"en", std::make_shared<AppLocalizationsEn>()},
        {"de", std::make_shared<AppLocalizationsDe>()},
        {"es", std::make_shared<AppLocalizationsEs>()}};
    for (const auto &[code, catalogue] : languages) {
        QByteArray out = "{\n";
        bool first = true;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            // at() throws for a key that has no entry in calls, so a key missing from the table
            // ends the run before this language's file is written.
            const Call call = calls.at(it.key());
            QJsonArray cases;
            for (const QJsonArray &args : l10n_cases::casesFor(it.value().toArray()))
                cases.append(QJsonArray{args, call(*catalogue, args)});
            // The comma goes in front of every entry but the first, which leaves none after the
            // last one, where JSON forbids it.
            out += first ? "" : ",\n";
            first = false;
            // Wrapping the key in an array lets Qt do the quoting and escaping: commonOk becomes
            // ["commonOk"], and dropping the first and last byte leaves "commonOk" with its
            // quotes.
            out += QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ": "
                   + QJsonDocument(cases).toJson(QJsonDocument::Compact);
        }
        out += "\n}\n";
        QFile file(outDir + "/outputs_" + code + ".json");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(out);
    }
    return 0;
}
