#pragma once

#include "features/tts/domain/system_synthesiser.h"

#include <QString>
#include <QStringList>
#include <memory>

class QTextToSpeech;

// The desktop's synthesiser through Qt's speech module: speech-dispatcher, else flite. Qt gives no word
// reports, so progress reporting is accepted and nothing comes of it; start, completion, cancel and error are
// read from its state changes (a return to ready after our own stop is a cancel).
class QtSystemSynthesiser final : public SystemSynthesiser
{
    Q_OBJECT
public:
    // The first of `backends` that comes up ready; none, with the reason in `why`, when none does.
    static std::unique_ptr<QtSystemSynthesiser> create(QString *why = nullptr,
                                                       const QStringList &backends = {QStringLiteral("speechd"), QStringLiteral("flite")});
    ~QtSystemSynthesiser() override;

    QString backend() const { return m_backend; }

    // Our rate scale (0.5 normal, 0.1 .. 1.5) onto Qt's −1 .. 1 (0 normal): linear on each side of normal.
    static double qtRate(double rate);
    // A pitch factor (0.5 .. 2.0) onto Qt's −1 .. 1: one octave down or up at the ends.
    static double qtPitch(double pitch);

    void speak(const QString &text) override;
    void stop() override;
    void setLanguage(const QString &tag) override;
    void setVoice(const QString &name, const QString &locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    void setProgressReporting(bool) override {}
    QList<QVariantMap> voices() override;

private:
    QtSystemSynthesiser(QTextToSpeech *tts, QString backend);
    void onState(int state);

    QTextToSpeech *m_tts;
    QString m_backend;
    int m_lastState = 0;
    bool m_stopAsked = false;
};
