#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ReaderPrefsNotifier;

// "#RRGGBB" (one leading "#" optional, blanks around ignored) as an opaque colour; anything else is none.
std::optional<QRgb> parseThemeHex(const QString &text);
// "#" and six upper-case hexadecimal digits of the colour's red, green and blue.
QString themeHex(QRgb color);

// The custom theme dialog's state: the theme as edited so far, its name (at most 24 characters), which of the
// three colours is edited and the hexadecimal field. Nothing is stored before Save; Cancel keeps nothing.
class CustomThemePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isNew READ isNew NOTIFY themeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY themeChanged)
    Q_PROPERTY(QColor bg READ bg NOTIFY themeChanged)
    Q_PROPERTY(QColor text READ text NOTIFY themeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY themeChanged)
    Q_PROPERTY(int target READ target NOTIFY targetChanged)
    Q_PROPERTY(QColor activeColor READ activeColor NOTIFY themeChanged)
    Q_PROPERTY(QString hexText READ hexText NOTIFY hexTextChanged)

public:
    static constexpr int kNameLimit = 24;
    enum Target { Background = 0, TextColour = 1, Accent = 2 };
    Q_ENUM(Target)

    explicit CustomThemePickerModel(QObject *parent = nullptr);

    void setNotifier(ReaderPrefsNotifier *notifier);
    // A new theme from the seed colours (fresh id, empty name), or the stored theme with that id.
    Q_INVOKABLE void start(const QString &themeId);

    bool isNew() const { return m_isNew; }
    QString name() const { return m_working.name; }
    void setName(const QString &name);
    QColor bg() const { return QColor::fromRgba(m_working.bg); }
    QColor text() const { return QColor::fromRgba(m_working.text); }
    QColor accent() const { return QColor::fromRgba(m_working.accent); }
    int target() const { return m_target; }
    QColor activeColor() const;
    QString hexText() const { return m_hexText; }
    const CustomReaderTheme &working() const { return m_working; }

    Q_INVOKABLE void selectTarget(int target);
    // A colour from the wheel (made opaque); the hex field follows.
    Q_INVOKABLE void wheelChanged(const QColor &color);
    // Every change of the hex field: a complete colour applies at once and the text stays as typed.
    Q_INVOKABLE void hexEdited(const QString &text);
    // Enter in the field, or focus leaving it: the field shows the active colour's canonical form.
    Q_INVOKABLE void hexCommitted();
    // Stores the theme under its trimmed name ("Untitled" when blank) and selects it, without waiting.
    Q_INVOKABLE void save();

signals:
    void themeChanged();
    void targetChanged();
    void hexTextChanged();

private:
    ReaderPrefsNotifier &notifier() const;
    void applyColor(QRgb color);
    void setHexText(const QString &text);

    QPointer<ReaderPrefsNotifier> m_notifier;
    CustomReaderTheme m_working;
    bool m_isNew = true;
    int m_target = Background;
    QString m_hexText;
};
