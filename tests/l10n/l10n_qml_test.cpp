/*
 * Checks the text lookup that QML uses, once through a live engine and once through direct calls
 * to AppLocalizationsQml. The first test binds properties to AppLocalizations.of.tr, then changes
 * an argument and the language, and expects the same object to show the new texts without being
 * rebuilt. The second pins the fallback for bad calls and the exact log lines it leaves. Both set
 * the language through the shared CurrentLocalizations, which is what the QML side follows.
 */
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/localizations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <memory>

TEST(L10nQml, SingletonGivesTextsAndFollowsTheLanguage)
{
    ScopedAppScope scope;
    CurrentLocalizations::instance().setSystemLocale(L10nLocale::fromString("en_US"));
    registerL10nQml();
    QStringList warnings;
    {
        // The engine lives in an inner block while the warnings list lives outside it, so the
        // final check also covers warnings raised while the object and engine are torn down.
        QQmlEngine engine;
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        // The cases cover no argument, a count, text with a count, and two numbers. The slice call
        // works only if tr hands QML a real JavaScript string.
        component.setData(R"(
            import QtQuick
            import Velmora.L10n
            Item {
                property int count: 2
                property string fixed: AppLocalizations.of.tr("settingsShareAppSubtitle")
                property string counted: AppLocalizations.of.tr("ttsSleepChaptersLeft", count)
                property string withValue: AppLocalizations.of.tr("libraryCategoryA11yTitles", "Fantasy", 0)
                property string grouped: AppLocalizations.of.tr("epubExportDownloadedOf", "1234", 1234567)
                property string object: AppLocalizations.of.tr("ttsHeavyVoiceNotice", 7).slice(0, 4)
                property string locale: AppLocalizations.localeName
            })",
                          QUrl("qrc:/test/Inline.qml"));
        std::unique_ptr<QObject> object(component.create());
        // A failed load must end the test here, because the lines below dereference the object.
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_EQ(object->property("fixed").toString(), "Tell a friend about Velmora");
        EXPECT_EQ(object->property("counted").toString(), "2 chapters left");
        EXPECT_EQ(object->property("withValue").toString(), "Fantasy, nothing yet");
        // The first argument arrives as the string "1234" and is still grouped like the number
        // 1234567 beside it.
        EXPECT_EQ(object->property("grouped").toString(), "1,234 of 1,234,567 chapters downloaded");
        EXPECT_EQ(object->property("object").toString(), "7 is");
        EXPECT_EQ(object->property("locale").toString(), "en");
        // Only the property changes; the binding has to run again by itself and move from the
        // plural to the singular form.
        object->setProperty("count", 1);
        EXPECT_EQ(object->property("counted").toString(), "1 chapter left");

        // No binding is touched here, so the new texts prove that the language change alone makes
        // them run again. The count is still 1 from the step above, hence the German singular.
        CurrentLocalizations::instance().setChosenLanguage("de");
        EXPECT_EQ(object->property("counted").toString(), "Noch 1 Kapitel");
        EXPECT_EQ(object->property("withValue").toString(), "Fantasy, noch leer");
        EXPECT_EQ(object->property("locale").toString(), "de");
        EXPECT_EQ(object->property("fixed").toString(), "Erzähle einem Freund von Velmora");
        EXPECT_EQ(object->property("grouped").toString(), "1.234 von 1.234.567 Kapiteln heruntergeladen");
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// A name that is no key, or the wrong number of arguments, shows the key (and warns) instead of a wrong text.
TEST(L10nQml, UnknownKeyOrWrongArgumentCountGivesTheKey)
{
    ScopedAppScope scope;
    CurrentLocalizations::instance().setChosenLanguage("en");
    LogCapture log;
    EXPECT_GE(AppLocalizationsQml::keyId("commonOk"), 0);
    EXPECT_EQ(AppLocalizationsQml::keyId("commonOkay"), -1);
    // The empty name is no key either and gives the same -1 as a misspelt one.
    EXPECT_EQ(AppLocalizationsQml::keyId(""), -1);
    EXPECT_EQ(AppLocalizationsQml::text("commonOkay", {}), "commonOkay");
    EXPECT_EQ(AppLocalizationsQml::text("ttsSleepChaptersLeft", {}), "ttsSleepChaptersLeft");
    // One argument too many is refused just like one too few; it is not dropped silently.
    EXPECT_EQ(AppLocalizationsQml::text("commonOk", {1}), "commonOk");
    EXPECT_EQ(AppLocalizationsQml::text("ttsSleepChaptersLeft", {3}), "3 chapters left");
    // The list is compared whole and in order: three bad text calls give three lines, so the keyId
    // misses and the good call must log nothing.
    EXPECT_EQ(log.lines(), QStringList({"[l10n] AppLocalizations.tr: no text has the key \"commonOkay\"",
                                        "[l10n] AppLocalizations.tr: \"ttsSleepChaptersLeft\" takes 1 argument(s), not 0",
                                        "[l10n] AppLocalizations.tr: \"commonOk\" takes 0 argument(s), not 1"}));
}
