#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QString>
#include <QStringList>
#include <functional>

// Turning a chapter into what is spoken: its paragraphs, the leading paragraphs that only repeat the heading,
// lines that are pictures, and the rules every spoken text passes through.

// Every line, trimmed; empty ones dropped.
QStringList splitSpeechParagraphs(const QString &text);
// A stored book picture (U+FFFC and a path) or a line that is one image tag of a web or asset address.
bool isSpeechImageLine(const QString &line);
// How many of the first paragraphs (at most three, never the last) repeat the chapter heading.
int chapterTitleEchoLength(const QString &title, const QStringList &paragraphs);
// The novel's text rules first, then each enabled speech filter rule with a pattern, as plain text.
QString applySpeechRules(const QString &text, const std::function<QString(const QString &)> &textRules,
                         const TtsFilterRuleList &filterRules);
