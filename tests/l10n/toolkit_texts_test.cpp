#include "core/state/app_scope.h"
#include "l10n/gen/keys/common.h"
#include "l10n/localizations.h"
#include "support/qml_sources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct ToolkitText {
    QString file;
    QString context;
    QString source;
};

// Every text the QML reads from the toolkit's catalogues: qsTranslate(context, text), and qsTr(text), whose
// context is the file's own name. The app ships no catalogue of that kind, so such a text is only in the user's
// language when the toolkit's own catalogue holds it.
QList<ToolkitText> toolkitTextsInQml()
{
    static const QRegularExpression call(
        QStringLiteral(R"re(\bqsTranslate\(\s*"([^"]+)"\s*,\s*"([^"]+)"\s*\)|\bqsTr\(\s*"([^"]+)"\s*\))re"));
    QList<ToolkitText> found;
    forEachQmlSource(QStringLiteral(VELMORA_APP_SOURCE_DIR), [&](const QString &path, const QString &text) {
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            if (match.capturedLength(1) > 0)
                found.append({path, match.captured(1), match.captured(2)});
            else
                found.append({path, QFileInfo(path).completeBaseName(), match.captured(3)});
        }
    });
    return found;
}

} // namespace

// No text of the QML is left to the toolkit's catalogues: those hold no words for several of the app's languages
// (Thai, Vietnamese, Indonesian) and none at all for "More" or "Show menu". The back, close, cancel, more and
// menu labels are the app's own, in every language it ships.
TEST(ToolkitTexts, TheQmlTakesNoTextFromTheToolkitsCatalogues)
{
    ScopedAppScope scope;
    for (const ToolkitText &t : toolkitTextsInQml())
        ADD_FAILURE() << "\"" << t.source.toStdString() << "\" (context " << t.context.toStdString() << ") in "
                      << t.file.toStdString();
    const QStringList english{L10n::commonBack(), L10n::commonClose(), L10n::commonCancel(), L10n::commonMore(),
                              L10n::commonShowMenu()};
    EXPECT_EQ(english, (QStringList{"Back", "Close", "Cancel", "More", "Show menu"}));
    for (const QString &language : l10nOfferedLanguageCodes()) {
        if (language == QLatin1String("en"))
            continue;
        CurrentLocalizations::instance().setChosenLanguage(language);
        const QStringList shown{L10n::commonBack(), L10n::commonClose(), L10n::commonCancel(), L10n::commonMore(),
                                L10n::commonShowMenu()};
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_NE(shown[i], english[i]) << language.toStdString() << ": \"" << english[i].toStdString() << "\"";
    }
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
}
