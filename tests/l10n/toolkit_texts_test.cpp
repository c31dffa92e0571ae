#include "core/state/app_scope.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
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
    QDirIterator it(QStringLiteral(VELMORA_APP_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            if (match.capturedLength(1) > 0)
                found.append({path, match.captured(1), match.captured(2)});
            else
                found.append({path, QFileInfo(path).completeBaseName(), match.captured(3)});
        }
    }
    return found;
}

} // namespace

// A back, close or cancel label taken from the toolkit must come out in German and Spanish, not stay English:
// the toolkit's catalogue holds these words, but only under the contexts that use them.
TEST(ToolkitTexts, BackCloseAndCancelLabelsOfTheQmlAreTranslated)
{
    ScopedAppScope scope;
    QList<ToolkitText> texts;
    for (const ToolkitText &t : toolkitTextsInQml()) {
        if (t.source == QLatin1String("Back") || t.source == QLatin1String("Close") || t.source == QLatin1String("Cancel"))
            texts.append(t);
    }
    ASSERT_FALSE(texts.isEmpty());
    for (const char *language : {"de", "es"}) {
        CurrentLocalizations::instance().setChosenLanguage(QString::fromLatin1(language));
        for (const ToolkitText &t : texts) {
            const QString shown =
                QCoreApplication::translate(t.context.toUtf8().constData(), t.source.toUtf8().constData());
            EXPECT_NE(shown, t.source) << language << ": \"" << t.source.toStdString() << "\" (context "
                                       << t.context.toStdString() << ") in " << t.file.toStdString();
        }
    }
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
}
