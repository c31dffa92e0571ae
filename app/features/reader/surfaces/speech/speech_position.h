#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Where speech is: the chapter and paragraph being spoken (displayed numbering) and, when the voice reports
// word timing, the spoken word as chapter offsets. The reading surfaces follow it; speech playback fills it.
// Without word timing the surfaces follow by paragraph.
class SpeechPosition : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(int chapterIdx READ chapterIdx NOTIFY changed)
    Q_PROPERTY(int paragraphIdx READ paragraphIdx NOTIFY changed)
    Q_PROPERTY(int wordStart READ wordStart NOTIFY changed)
    Q_PROPERTY(int wordEnd READ wordEnd NOTIFY changed)
    Q_PROPERTY(int recenterSerial READ recenterSerial NOTIFY changed)
public:
    using QObject::QObject;

    bool active() const { return m_active; }
    // Speech holds on its paragraph: it is still marked, but a new layout does not seek it.
    bool paused() const { return m_paused; }
    int chapterIdx() const { return m_chapterIdx; }
    int paragraphIdx() const { return m_paragraphIdx; }
    int wordStart() const { return m_wordStart; }
    int wordEnd() const { return m_wordEnd; }
    int recenterSerial() const { return m_recenterSerial; }

    // Speech reached a paragraph (word −1: no word timing).
    void set(bool active, int chapterIdx, int paragraphIdx, int wordStart = -1, int wordEnd = -1)
    {
        if (active == m_active && chapterIdx == m_chapterIdx && paragraphIdx == m_paragraphIdx
            && wordStart == m_wordStart && wordEnd == m_wordEnd)
            return;
        m_active = active;
        m_chapterIdx = chapterIdx;
        m_paragraphIdx = paragraphIdx;
        m_wordStart = wordStart;
        m_wordEnd = wordEnd;
        emit changed();
    }
    void setPaused(bool paused)
    {
        if (paused == m_paused)
            return;
        m_paused = paused;
        emit changed();
    }
    // Speech moved on while the application was hidden: the surfaces seek the spoken paragraph on return.
    void raiseRecenter()
    {
        ++m_recenterSerial;
        emit changed();
    }

signals:
    void changed();

private:
    bool m_active = false;
    bool m_paused = false;
    int m_chapterIdx = -1;
    int m_paragraphIdx = -1;
    int m_wordStart = -1;
    int m_wordEnd = -1;
    int m_recenterSerial = 0;
};
