#pragma once

#include "features/reader/domain/translation_motion_mark.h"

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <optional>
#include <utility>

// The marks of the translation arriving in the reader now (one reader shows at a time): the AI area publishes
// its controller's marks here, and every paragraph listens. Motion plays only where the reader may animate:
// not in e-ink, with animations disabled or on the lite tier (there a paragraph in flight shows a still thread
// and arrivals show at once).
class TranslationMotionSource : public QObject
{
    Q_OBJECT
public:
    static TranslationMotionSource &instance();

    const std::optional<TranslationMotionMark> &mark() const { return m_mark; }
    void setMark(std::optional<TranslationMotionMark> mark);
    static bool motionAllowed();

signals:
    void changed();

private:
    std::optional<TranslationMotionMark> m_mark;
};

// What one paragraph makes of the marks it sees: whether it is in flight, and when its translation's write-in
// plays. The first look of a paragraph just made plays a recent arrival at once (it already shows the new
// text); a later arrival waits until the paragraph's text actually changes, so the old text is never wiped in.
// An arrival is played once, and only while recent.
class TranslationMotionState
{
public:
    static constexpr qint64 kRecentMs = 1650;
    struct Sync {
        bool inFlight = false;
        bool playWriteIn = false;
    };
    // paragraph: the ordinal in the chapter, or −1 for a paragraph that takes no part.
    Sync sync(const std::optional<TranslationMotionMark> &mark, int chapterIdx, int paragraph, const QString &text,
              qint64 nowMs);
    // The paragraph's text changed: true when a pending write-in plays now.
    bool textChanged(const QString &text, qint64 nowMs);

private:
    bool m_first = true;
    qint64 m_lastStamp = 0;
    std::optional<std::pair<qint64, QString>> m_pending;
};

// The thin thread in a paragraph's margin while it is translated, with a glint running down and back up.
// Painted in its own layer, taking no input.
class TranslationThreadItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    static constexpr double kGlintLength = 22;
    explicit TranslationThreadItem(QQuickItem *parent = nullptr);
    double value() const { return m_value; }
    void setValue(double v);
    // The glint's phase 0..1, or a negative value while it does not run.
    double glint() const { return m_glint; }
    void setGlint(double phase);
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

private:
    double m_value = 0;
    double m_glint = -1;
    QColor m_color;
};

// The write-in's front: where along the diagonal the revealed part ends, for a progress 0..1.
double translationWriteInFront(double progress);
