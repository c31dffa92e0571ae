/*
 * Edits one working copy of a theme and hands it to the preferences on save. start picks the copy,
 * selectTarget decides which of its colours later edits reach, and both the wheel and the hex
 * field end in applyColor. The hex text is kept apart from the colour, so half-typed input can
 * stand in the field without changing the theme.
 */
#include "features/reader/presentation/sheets/custom_theme_picker_model.h"

#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/reader.h"

#include <QRegularExpression>

std::optional<QRgb> parseThemeHex(const QString &text)
{
    QString rest = text.trimmed();
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9a-fA-F]{6}$"));
    if (!sixDigits.match(rest).hasMatch())
        return std::nullopt;
    // The pattern has admitted six hex digits, so the conversion cannot fail; "#1a2B3c" gives
    // 0xFF1A2B3C.
    return 0xFF000000u | rest.toUInt(nullptr, 16);
}

QString themeHex(QRgb color)
{
    // Padding restores the leading zeros that QString::number drops: 0xFF00000F is first "f" and
    // ends as "#00000F".
    return QStringLiteral("#") + QString::number(color & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0')).toUpper();
}

CustomThemePickerModel::CustomThemePickerModel(QObject *parent) : QObject(parent)
{
    m_working = ReaderTheme::seedTheme();
    m_hexText = themeHex(m_working.bg);
}

void CustomThemePickerModel::setNotifier(ReaderPrefsNotifier *notifier)
{
    m_notifier = notifier;
}

ReaderPrefsNotifier &CustomThemePickerModel::notifier() const
{
    return m_notifier ? *m_notifier : ReaderPrefsNotifier::instance();
}

void CustomThemePickerModel::start(const QString &themeId)
{
    m_isNew = true;
    // An empty or unknown id keeps this new theme; the loop replaces it when a stored theme
    // matches.
    m_working = ReaderTheme::seedTheme().copyWith(
        {.id = ReaderPrefsNotifier::newCustomThemeId(), .name = QString()});
    for (const CustomReaderTheme &theme : notifier().state().customThemes) {
        if (!themeId.isEmpty() && theme.id == themeId) {
            m_working = theme;
            m_isNew = false;
            break;
        }
    }
    m_target = Background;
    emit themeChanged();
    emit targetChanged();
    setHexText(themeHex(m_working.bg));
}

void CustomThemePickerModel::setName(const QString &name)
{
    // The cut comes before the comparison, so typing past the limit changes nothing and sends no
    // signal.
    const QString limited = name.left(kNameLimit);
    if (limited == m_working.name)
        return;
    m_working.name = limited;
    emit themeChanged();
}

QColor CustomThemePickerModel::activeColor() const
{
    switch (m_target) {
    case TextColour:
        return text();
    case Accent:
        return accent();
    default:
        return bg();
    }
}

void CustomThemePickerModel::applyColor(QRgb color)
{
    switch (m_target) {
    case TextColour:
        m_working.text = color;
        break;
    case Accent:
        m_working.accent = color;
        break;
    default:
        m_working.bg = color;
        break;
    }
    emit themeChanged();
}

void CustomThemePickerModel::setHexText(const QString &text)
{
    if (text == m_hexText)
        return;
    m_hexText = text;
    emit hexTextChanged();
}

void CustomThemePickerModel::selectTarget(int target)
{
    if (target < Background || target > Accent)
        return;
    m_target = target;
    emit targetChanged();
    // activeColor notifies through themeChanged, and it now reads another colour although the
    // theme itself is the same.
    emit themeChanged();
    setHexText(themeHex(activeColor().rgba()));
}

void CustomThemePickerModel::wheelChanged(const QColor &color)
{
    const QRgb opaque = 0xFF000000u | (color.rgba() & 0xFFFFFFu);
    applyColor(opaque);
    setHexText(themeHex(opaque));
}

void CustomThemePickerModel::hexEdited(const QString &text)
{
    // Stored without hexTextChanged, so the field is not rewritten while the user types; "#12" is
    // kept here and the colour stays.
    m_hexText = text;
    if (const auto color = parseThemeHex(text))
        applyColor(*color);
}

void CustomThemePickerModel::hexCommitted()
{
    // Clearing first gets past the equality check in setHexText, so the signal goes out even when
    // the stored text is already canonical.
    m_hexText.clear();
    setHexText(themeHex(activeColor().rgba()));
}

void CustomThemePickerModel::save()
{
    QString name = m_working.name.trimmed();
    if (name.isEmpty())
        name = L10n::readerThemeUntitled();
    // The fallback name goes into the copy that is saved; m_working keeps its blank name.
    ReaderPrefsNotifier::startLogged(notifier().saveCustomTheme(m_working.copyWith({.name = name})),
                                     QStringLiteral("custom theme save"));
}
