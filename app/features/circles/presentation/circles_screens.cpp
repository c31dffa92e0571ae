/*
 * Builds the table from circle page name to QML address; the name doubles as the file name, so
 * CircleScreen loads CircleScreen.qml.
 */
#include "features/circles/presentation/circles_screens.h"

QList<QPair<QString, QUrl>> circlesScreens()
{
    QList<QPair<QString, QUrl>> out;
    for (const char *screen : {"CirclePreviewScreen", "CircleScreen", "CircleFindScreen", "CircleCreateScreen"})
        out.append({QString::fromLatin1(screen),
                    QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Circles/%1.qml").arg(QLatin1String(screen)))});
    return out;
}
