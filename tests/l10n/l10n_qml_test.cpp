#include "core/state/app_scope.h"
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
        QQmlEngine engine;
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmora.L10n
            Item {
                property string fixed: AppLocalizations.settingsShareAppSubtitle
                property string counted: AppLocalizations.of.ttsSleepChaptersLeft(2)
                property string withValue: AppLocalizations.of.libraryCategoryA11yTitles("Fantasy", 0)
                property string locale: AppLocalizations.localeName
            })",
                          QUrl("qrc:/test/Inline.qml"));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_EQ(object->property("fixed").toString(), "Tell a friend about Velmora");
        EXPECT_EQ(object->property("counted").toString(), "2 chapters left");
        EXPECT_EQ(object->property("withValue").toString(), "Fantasy, nothing yet");
        EXPECT_EQ(object->property("locale").toString(), "en");

        CurrentLocalizations::instance().setChosenLanguage("de");
        EXPECT_EQ(object->property("counted").toString(), "Noch 2 Kapitel");
        EXPECT_EQ(object->property("withValue").toString(), "Fantasy, noch leer");
        EXPECT_EQ(object->property("locale").toString(), "de");
        EXPECT_EQ(object->property("fixed").toString(), "Erzähle einem Freund von Velmora");
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}
