#pragma once

#include "features/ai/domain/chunk_glossary.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The prompts of the translation features and the parsers of their replies. The wording is the contract with
// the model: the reply checks and the appendix parsers rely on its rules and markers.

// An excerpt translated into the language of `lang` ("polish": the polishing prompt).
QString translationPrompt(const QString &chunk, bool digestWanted, bool termListWanted,
                          const QList<GlossaryTerm> &terms, bool insist, const QString &instructions,
                          const QString &lang);
QString polishPrompt(const QString &chunk, bool termListWanted, const QList<GlossaryTerm> &terms, bool insist,
                     const QString &instructions);
// The reader's own instructions (trimmed, at most 800 code units) as a prompt block; "" for none.
QString readerInstructionsSection(const QString &instructions);
// The novel's trimmed instructions (novel_ai_prefs.ai_instructions), "" for none; a failed read logs one line
// and gives "".
QCoro::Task<QString> aiInstructionsFor(QString novelKey);

QString summaryPrompt(const QString &chapterText, const QString &chapterTitle, const QString &label);
QString chapterTitlesPrompt(const QStringList &titles, const QList<GlossaryTerm> &terms, const QString &lang);
// Line number (1-based, at most `count`) → title; the first line of a number wins.
QHash<int, QString> parseTranslatedTitles(const QString &reply, int count);
QString novelMetadataPrompt(const QList<GlossaryTerm> &terms, const QString &synopsis, const QString &lang,
                            const QString &title);

struct NovelMetadataReply {
    std::optional<QString> synopsis;
    std::optional<QString> title;
};
NovelMetadataReply parseNovelMetadata(const QString &reply);
