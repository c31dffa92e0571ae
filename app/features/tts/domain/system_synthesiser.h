#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// What the system speech engine needs of the desktop's synthesiser. Rates are on the synthesiser's own scale
// (0.5 normal, 0.1 to 1.5); pitch is a factor (1.0 normal, 0.5 to 2.0). Notifications arrive on the UI thread.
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
    // Each voice as a map ("name", "locale", "gender", "quality" where known).
    virtual QList<QVariantMap> voices() = 0;
    // The synthesiser's name as the user knows it ("speech-dispatcher", "flite"); empty when it has none.
    virtual QString engineName() const { return {}; }

signals:
    void started();
    void completed();
    void cancelled();
    void progress(const QString &text, int start, int end, const QString &word);
    void failed(const QString &message);
};
