// Every key's output in en, de and es against data/outputs_<lang>.json, recorded from the catalogue as it was
// generated code (one C++ function per key): the formatter over the message tables must give the same texts.
//
// After a deliberate change of a text or a new key, record the fixture again from the current catalogue:
//     VELMORA_L10N_WRITE_OUTPUTS=1 build/tests/test_l10n --gtest_filter='*CatalogueFixture.*'
// and review the diff of tests/l10n/data/outputs_*.json: only the changed texts may differ.
#include "l10n/app_localizations_qml.h"
#include "l10n/catalogue_data.h"
#include "l10n/localizations.h"
#include "l10n/output_cases.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A file that cannot be opened or does not hold a JSON object gives an empty object, so the
// failure shows in the caller's size checks. Recording relies on this too: it can start without an
// outputs file.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The key's text through the formatter, the arguments given as the key declares them.
QString formatted(const AppLocalizations &catalogue, int key, const QJsonArray &declared, const QJsonArray &values)
{
    // Both vectors get their full size before the loop, so no later step moves an element that an
    // L10nArg may refer to, and they live until format has returned.
    std::vector<QString> strings(size_t(values.size()));
    std::vector<QVariant> objects(size_t(values.size()));
    std::vector<L10nArg> args;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString kind = declared.at(i).toArray().at(1).toString();
        if (kind == QLatin1String("int")) {
            args.emplace_back(values.at(i).toInteger());
        } else if (kind == QLatin1String("String")) {
            strings[size_t(i)] = values.at(i).toString();
            args.emplace_back(strings[size_t(i)]);
        } else {
            // Any kind other than int and String lands here, as in argumentsFor, and the text is
            // wrapped to reach the formatter as a QVariant.
            objects[size_t(i)] = QVariant(values.at(i).toString());
            args.emplace_back(objects[size_t(i)]);
        }
    }
    return catalogue.format(quint32(key), args.data(), int(args.size()));
}

class CatalogueFixture : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(CatalogueFixture, EveryKeyGivesTheRecordedOutput)
{
    const QString code = QString::fromLatin1(GetParam());
    const QString path = QStringLiteral(VELMORA_L10N_TEST_DATA_DIR "/outputs_") + code + QStringLiteral(".json");
    const QJsonObject keys = readObject(QStringLiteral(VELMORA_L10N_DATA_DIR "/keys.json"));
    const QJsonObject recorded = readObject(path);
    const std::unique_ptr<AppLocalizations> catalogue = lookupAppLocalizations(L10nLocale{code, {}, {}});
    // A key added to keys.json or to the compiled index alone stops the test here, before anything
    // is recorded.
    ASSERT_EQ(keys.size(), l10nKeyIndex.keyCount);

    if (qEnvironmentVariableIntValue("VELMORA_L10N_WRITE_OUTPUTS") == 1) {
        // The outer object is written by hand to put each key on its own line, which keeps a diff
        // to the keys that changed.
        QByteArray out = "{\n";
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QJsonArray declared = it.value().toArray();
            const int id = AppLocalizationsQml::keyId(it.key());
            QJsonArray cases;
            // A key with two int arguments gives 37 cases: 13 with both equal, then 12 for each
            // argument alone, since 7 beside 7 is already there.
            for (const QJsonArray &args : l10n_cases::casesFor(declared))
                cases.append(QJsonArray{args, formatted(*catalogue, id, declared, args)});
            out += (it == keys.begin() ? "" : ",\n");
            // The array lends the key its JSON escaping: ["a"] loses its first and last character
            // and leaves "a", quotes included.
            out += QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ": "
                   + QJsonDocument(cases).toJson(QJsonDocument::Compact);
        }
        out += "\n}\n";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(out);
        GTEST_SKIP() << "recorded " << path.toStdString();
    }

    ASSERT_EQ(recorded.size(), keys.size()) << "keys without a recorded output (or recorded keys no longer in "
                                               "keys.json); see the top of this file";
    int compared = 0;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const std::string name = it.key().toStdString();
        // With the sizes already equal, finding every key proves that both files hold the same
        // set.
        ASSERT_TRUE(recorded.contains(it.key())) << name;
        const QJsonArray declared = it.value().toArray();
        const int id = AppLocalizationsQml::keyId(it.key());
        // formatted casts the id to unsigned, where -1 would become 4294967295.
        ASSERT_GE(id, 0) << name;
        // The arguments come from the recording, not from casesFor, so a change to kCounts has no
        // effect here until the fixture is recorded again.
        const QJsonArray cases = recorded.value(it.key()).toArray();
        ASSERT_FALSE(cases.isEmpty()) << name;
        for (const QJsonValue &value : cases) {
            const QJsonArray recordedCase = value.toArray();
            const QJsonArray args = recordedCase.at(0).toArray();
            ASSERT_EQ(args.size(), declared.size()) << name;
            EXPECT_EQ(formatted(*catalogue, id, declared, args), recordedCase.at(1).toString())
                << code.toStdString() << " " << name << " "
                << QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString();
            ++compared;
        }
    }
    // One case a key would only reach equality; a key with an int argument has at least 13.
    EXPECT_GT(compared, keys.size());
}

// Each code also names its fixture file, so a new language fails the size check until its outputs
// are recorded.
INSTANTIATE_TEST_SUITE_P(Languages, CatalogueFixture, ::testing::Values("en", "de", "es"));
