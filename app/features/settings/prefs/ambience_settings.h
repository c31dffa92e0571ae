/*
 * Declares the page's view of the two sound beds, which holds no state of its own and shares one
 * change signal among its properties.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The ambience page's two sound beds, read from the sound area's source.
class AmbienceSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ambientOn READ ambientOn NOTIFY changed)
    Q_PROPERTY(bool musicOn READ musicOn NOTIFY changed)
    Q_PROPERTY(QString ambientLabel READ ambientLabel NOTIFY changed)
    Q_PROPERTY(QString musicLabel READ musicLabel NOTIFY changed)
    Q_PROPERTY(bool musicShown READ musicShown NOTIFY changed)
public:
    explicit AmbienceSettings(QObject *parent = nullptr);
    bool ambientOn() const;
    bool musicOn() const;
    // The bed names here must match those used by ambientOn and musicOn, or label and switch would
    // describe different beds.
    QString ambientLabel() const { return label(QStringLiteral("ambient")); }
    QString musicLabel() const { return label(QStringLiteral("music")); }
    bool musicShown() const;

    Q_INVOKABLE void setBedEnabled(const QString &bed, bool on);
    Q_INVOKABLE void openMixer(const QString &bed);
    Q_INVOKABLE void openLicense();

signals:
    // Emitted for a change in the source and for a new language, so every property is read again
    // in both cases.
    void changed();

private:
    // The chosen track, or "Nothing playing".
    static QString label(const QString &bed);
};
