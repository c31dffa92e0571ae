/*
 * Slide rules worked out from their arguments alone; titleMarkup styles the runs that titleRuns
 * returns, so both agree on where the italics begin.
 */
#include "features/onboarding/domain/onboarding_layout.h"

#include "features/onboarding/domain/welcome_novel.h"

namespace OnboardingLayout {

bool isWide(double width, double height)
{
    return width >= 640 && width > 1.2 * height;
}

double titleLetterSpacing(double size)
{
    return -0.024 * size;
}

TitleRuns titleRuns(const QString &text, const QString &localeName)
{
    const QString code = WelcomeNovelSeeder::languageCode(localeName);
    static const QStringList upright{QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh"), QStringLiteral("th")};
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    if (lineBreak < 0 || upright.contains(code))
        return {text, QString()};
    // The break stays in the upright run, so the two runs joined give back the whole text.
    return {text.left(lineBreak + 1), text.mid(lineBreak + 1)};
}

QString titleMarkup(const QString &text, const QString &localeName)
{
    const auto markup = [](const QString &run) {
        // Escaping comes first: the other way round, the inserted break tag would itself be
        // escaped and shown as text.
        return run.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    const TitleRuns runs = titleRuns(text, localeName);
    QString out = markup(runs.upright);
    if (!runs.italic.isEmpty())
        out += QStringLiteral("<i>") + markup(runs.italic) + QStringLiteral("</i>");
    return out;
}

} // namespace OnboardingLayout
