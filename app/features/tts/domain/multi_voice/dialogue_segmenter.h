#pragma once

#include "features/tts/domain/voice_plan.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One run of a paragraph: narration, or a quote with its marks (for dash dialogue, its leading dash). Offsets
// are UTF-16 code units of the paragraph; quotes are numbered across the chapter from 0, narration has -1.
struct DialogueSegment {
    int start = 0;
    int end = 0;
    SegmentKind kind = SegmentKind::narration;
    int qid = -1;
    // A quote without a closing mark that runs to the paragraph's end.
    bool open = false;

    bool operator==(const DialogueSegment &) const = default;
    QString toString() const;
};
size_t qHash(const DialogueSegment &segment, size_t seed = 0);

struct SegmentedChapter {
    // One list per input paragraph, in text order.
    QList<QList<DialogueSegment>> paragraphs;
    int quoteCount = 0;
};

// The same paragraphs always give the same segments and quote ids: the planner and the AI attribution both
// refer to a line by its id. `skipLine` keeps a paragraph whole as narration (image lines).
SegmentedChapter segmentChapter(const QStringList &paragraphs, const std::function<bool(const QString &)> &skipLine);
QList<DialogueSegment> segmentParagraph(const QString &text, bool dashDialogue, int firstQid);
// At least three paragraphs, and at least one in twenty, open with a dash.
bool detectDashDialogue(const QStringList &paragraphs);

// Letters and digits as one code unit sees them.
bool isLetterOrDigitUnit(QChar c);
