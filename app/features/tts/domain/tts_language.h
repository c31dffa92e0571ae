#pragma once

#include <QString>
#include <QStringList>

// Language tags as every speech part compares them.

// "en" for "en-US" and for a padded "EN_gb"; "" for an empty tag.
QString ttsPrimarySubtag(const QString &tag);
// The same non-empty primary subtag; two empty tags are not the same language.
bool ttsSameLanguage(const QString &a, const QString &b);
// "_" becomes "-"; a bare language gains its default region (ja gives ja-JP); anything else as given.
QString ttsExpandTag(const QString &tag);
// Distinct primary subtags in first-seen order, empty ones dropped.
QStringList ttsNormaliseLanguages(const QStringList &tags);
