#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

// Speaks one recap at a time through the story views' speech hook: a second toggle stops it.
class StoryRecapSpeaker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool listening() const { return m_listening; }
    void toggle(const QString &text, const QString &language);
    // Stops a recap being spoken (nothing when none is).
    QCoro::Task<> stop();

signals:
    void changed();

private:
    QCoro::Task<> speak(QString text, QString language);
    bool m_listening = false;
};

// "… · read by your narrator" of a recap at the speech rate; empty for no text.
QString storyListenLength(const QString &text);
// The bar of a run's (done, total): -1 while indeterminate, else done ÷ total.
double storyProgressValue(const std::optional<QPair<int, int>> &progress);
