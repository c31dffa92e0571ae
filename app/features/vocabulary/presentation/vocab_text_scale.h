#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The vocabulary screens' own text size: a factor from 0.9 to 1.6 on top of the interface's sizes, kept in
// "vocab_text_scale" once the user moves the slider.
class VocabTextScale : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double factor READ factor WRITE set NOTIFY factorChanged)
    Q_PROPERTY(int percent READ percent NOTIFY factorChanged)
public:
    static constexpr const char *kKey = "vocab_text_scale";
    static constexpr double kMin = 0.9;
    static constexpr double kMax = 1.6;

    static VocabTextScale &instance();
    static std::unique_ptr<VocabTextScale> create(AppScope &);
    static VocabTextScale *create(QQmlEngine *, QJSEngine *);

    static double clamp(double factor);
    double factor() const { return m_factor; }
    int percent() const;
    // Takes effect at once and is stored.
    void set(double factor);

signals:
    void factorChanged();

private:
    // Made by the scope only, so QML takes the scope's instance.
    VocabTextScale();
    double m_factor = 1.0;
};
