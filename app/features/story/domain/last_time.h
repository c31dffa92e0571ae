#pragma once

#include "features/story/domain/story_records.h"

#include <QList>
#include <QString>
#include <QStringList>

// The welcome-back pieces that need no model: the paragraphs last seen, how long a recap takes to hear, and
// the recap prompt.

// The paragraph at the share of the text and the one before it (prose lines only; image lines are skipped),
// each cut to about 220 characters at a space.
QStringList lastSeenParagraphs(const QString &text, double share);
// Whole seconds a narrator takes at `rate` (2.6 words a second at 1.0), 1 to 3,600.
int spokenLength(const QString &text, double rate);
// m:ss
QString spokenLengthLabel(int seconds);
// `summaries`: (one-based chapter number, digest), oldest first.
QString lastTimeRecapPrompt(const QList<QPair<int, ChapterDigest>> &summaries, const QString &languageLabel);
