#pragma once

#include <QString>
#include <QStringList>

// The shared look rules of the onboarding slides, as plain functions so a test can ask for any size.
namespace OnboardingLayout {

// A slide splits into two columns when its box is at least 640 wide and wider than 1.2 times its height.
bool isWide(double width, double height);
// The headline's letter spacing: tighter as the size grows.
double titleLetterSpacing(double size);
// The headline in two runs: the text up to and including its first line break (upright), and the rest
// (italic). Japanese, Korean, Chinese and Thai have no italics to speak of: the whole text is one upright run.
struct TitleRuns {
    QString upright;
    QString italic;
};
TitleRuns titleRuns(const QString &text, const QString &localeName);
// The headline as styled text for a text view (escaped, line breaks as <br>, the italic run in <i>).
QString titleMarkup(const QString &text, const QString &localeName);

} // namespace OnboardingLayout
