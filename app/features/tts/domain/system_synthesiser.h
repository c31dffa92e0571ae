#pragma once

#include "features/tts/domain/tts_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

// What the system speech engine needs of the desktop's synthesiser. Rates are on the synthesiser's own scale
// (0.5 normal, 0.1 to 1.5); pitch is a factor (1.0 normal, 0.5 to 2.0). Notifications arrive on the UI thread.
// No call waits on the synthesiser: a speak, a stop or a setting is handed over and its outcome, if any, comes
// later as a notification.
class SystemSynthesiser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Queues the text; the end of speech comes later as completed() or cancelled().
    virtual void speak(const QString &text) = 0;
    virtual void stop() = 0;
    virtual void setLanguage(const QString &tag) = 0;
    virtual void setVoice(const QString &name, const QString &locale) = 0;
    virtual void setPitch(double pitch) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setProgressReporting(bool on) = 0;
    // Each voice as a map ("name", "locale", "gender", "quality" where known); empty when it cannot say.
    virtual QCoro::Task<QList<QVariantMap>> voices() = 0;
    // The synthesiser's name as the user knows it ("speech-dispatcher", "flite"); empty when it has none.
    virtual QString engineName() const { return {}; }

    // Our rate scale (0.5 normal, 0.1 .. 1.5) onto the common −1 .. 1 (0 normal): linear on each side of
    // normal, so 0.1 is the slowest and 1.5 the fastest the synthesiser has.
    static double signedRate(double rate)
    {
        const double r = std::clamp(rate, 0.1, 1.5);
        return r >= 0.5 ? (r - 0.5) / 1.0 : (r - 0.5) / 0.4;
    }
    // A pitch factor (0.5 .. 2.0) onto −1 .. 1: one octave down or up at the ends.
    static double signedPitch(double pitch) { return std::clamp(std::log2(std::clamp(pitch, 0.5, 2.0)), -1.0, 1.0); }

signals:
    void started();
    void completed();
    void cancelled();
    void progress(const QString &text, int start, int end, const QString &word);
    // The synthesiser cannot go on: every utterance it holds is lost. `kind` says why in terms a user
    // understands; `message` is its own account, for the log.
    void failed(const QString &message, TtsFailureKind kind);
};
