#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AmbienceController;

// What the soundscape's views show (the ambience sheet, the licence list, the pill and the quick rows), and
// the operations they forward to the controller. Beds are named "ambient" and "music".
class AmbienceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Bumped at every change of the beds, the tracks, the downloads or the language; bindings read it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool musicShown READ musicShown NOTIFY changed)
    Q_PROPERTY(bool ambientShown READ ambientShown NOTIFY changed)
    Q_PROPERTY(QString indicatorText READ indicatorText NOTIFY changed)
    Q_PROPERTY(bool speechIdle READ speechIdle NOTIFY changed)
public:
    explicit AmbienceModel(QObject *parent = nullptr);

    int revision() const { return m_revision; }
    bool musicShown() const;
    bool ambientShown() const;
    QString indicatorText() const;
    bool speechIdle() const;

    // {enabled, volume, volumeText, resetText, isPlaying, isLoading, progress (-1 unknown), errorText,
    // trackLabel ("Nothing playing" when none), icon, hasTracks}
    Q_INVOKABLE QVariantMap bed(const QString &bed) const;
    // One map per track in list order: {id, label, subtitle, icon, selected, playing, loading, progress}
    Q_INVOKABLE QVariantList tracks(const QString &bed) const;
    // {title, line ("licence — author"), url}, ambient tracks then music tracks.
    Q_INVOKABLE QVariantList licenses() const;
    Q_INVOKABLE bool indicatorShown(const QString &location) const;

    Q_INVOKABLE void setEnabled(const QString &bed, bool on);
    Q_INVOKABLE void selectTrack(const QString &bed, const QString &trackId);
    Q_INVOKABLE void setVolume(const QString &bed, double value);
    Q_INVOKABLE void commitVolume(const QString &bed);
    Q_INVOKABLE void resetVolume(const QString &bed);
    Q_INVOKABLE void stopAll();
    // Opens a licence row's source page in the browser; only web addresses open.
    Q_INVOKABLE bool openSource(const QString &address);

signals:
    void changed();

private:
    void bump();
    static AmbienceController *controller();
    int m_revision = 0;
};
