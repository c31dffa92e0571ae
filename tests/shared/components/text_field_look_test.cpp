#include "support/qml_sources.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Every TextField and TextArea of the QML that sets no background of its own, as "file:line".
QStringList fieldsWithoutBackground()
{
    static const QRegularExpression opening(QStringLiteral(R"(\b(TextField|TextArea)\s*\{)"));
    static const QRegularExpression background(QStringLiteral(R"(\bbackground\s*:)"));
    QStringList out;
    const QString root = QStringLiteral(VELMORA_APP_SOURCE_DIR);
    forEachQmlSource(root, [&](const QString &path, const QString &text) {
        for (auto m = opening.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            qsizetype end = match.capturedEnd();
            for (int depth = 1; depth > 0 && end < text.size(); ++end)
                depth += text.at(end) == u'{' ? 1 : text.at(end) == u'}' ? -1 : 0;
            const QString body = text.mid(match.capturedEnd(), end - match.capturedEnd());
            if (!background.match(body).hasMatch())
                out << path.mid(root.size() + 1) + QLatin1Char(':')
                           + QString::number(text.left(match.capturedStart()).count(u'\n') + 1);
        }
    });
    return out;
}

} // namespace

// The style's own field background is a bare line under the text. Every text field of the app names its look
// instead (the shared filled background, in the app's palette or the surface's own, or a look of its own); only
// the post composer's title is an underlined field by design.
TEST(TextFieldLook, EveryFieldNamesItsBackground)
{
    const QStringList bare = fieldsWithoutBackground();
    EXPECT_EQ(bare.size(), 1) << bare.join(QLatin1Char('\n')).toStdString();
    for (const QString &place : bare)
        EXPECT_TRUE(place.startsWith(QLatin1String("features/community/screens/qml/PostComposerSheet.qml:")))
            << place.toStdString();
}
