/*
 * Decides what the account screen shows and accepts: which body appears, whether typed input
 * passes, what a profile save sends and how the avatar is measured. The functions keep no state
 * between calls, so they can be called in any order. Two pairs must stay in step: deleteMatches
 * checks against the text deleteExpected names, and profileDirty and profileSaveArgs both trim the
 * typed nickname before comparing.
 */
#include "features/settings/account/account_rules.h"

#include "features/auth/domain/account_state.h"
#include "features/settings/seams/community_profile.h"
#include "l10n/gen/keys/settings.h"

#include <algorithm>
#include <cmath>

namespace AccountRules {

Body body(const std::optional<AppAuthState> &state, bool loadFailed, bool unreachable)
{
    if (!state) {
        // A present state wins over both flags. Without one, unreachable is tested first, so with
        // both flags set the result is guestUnreachable, not error.
        if (unreachable)
            return Body::guestUnreachable;
        if (loadFailed)
            return Body::error;
        return Body::spinner;
    }
    return state->isGuest ? Body::guest : Body::member;
}

QString emailFieldError(const QString &text)
{
    // Looser than emailShapeValid: "a@b" passes here but fails there, having no dot and only 3
    // characters.
    return text.contains(QLatin1Char('@')) ? QString() : L10n::settingsAccountEmailInvalid();
}

QString passwordFieldError(const QString &text)
{
    return text.size() < 6 ? L10n::settingsAccountPasswordTooShort() : QString();
}

bool emailShapeValid(const QString &text)
{
    const QString t = text.trimmed();
    return t.contains(QLatin1Char('@')) && t.contains(QLatin1Char('.')) && t.size() >= 5;
}

QString codeDigits(const QString &typed)
{
    QString digits;
    for (const QChar c : typed) {
        // The range test admits ASCII digits alone, where QChar::isDigit would also take digits of
        // other scripts. "12 34-56" gives "123456"; digits after the tenth are dropped.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 10)
            digits += c;
    }
    return digits;
}

bool codeValid(const QString &code)
{
    const qsizetype n = code.trimmed().size();
    return n >= 6 && n <= 10;
}

QString resendLabel(int secondsLeft)
{
    return secondsLeft < 1 ? L10n::settingsAccountEmailCodeResend() : L10n::settingsAccountEmailCodeResendIn(secondsLeft);
}

QString deleteExpected(const QString &email)
{
    // Trimming serves the emptiness test alone: an e-mail of spaces counts as none, while a real
    // one is returned as it came. deleteMatches therefore trims the result again.
    return email.trimmed().isEmpty() ? L10n::settingsAccountDeleteConfirmWord() : email;
}

bool deleteMatches(const QString &typed, const QString &email)
{
    const QString given = typed.trimmed();
    // An empty expected text would confirm at once; an account without an e-mail asks for the word instead.
    const QString expected = deleteExpected(email).trimmed();
    return !given.isEmpty() && given.toLower() == expected.toLower();
}

QString deleteDisplayEmail(const QString &email)
{
    return email.isEmpty() ? L10n::settingsAccountYourAccountFallback() : email;
}

QString progressText(int done, int total)
{
    if (total <= 0)
        return {};
    return QString::number(done) + QStringLiteral(" / ") + QString::number(total);
}

QString memberEmailOrPlaceholder(const QString &email)
{
    return email.isEmpty() ? QStringLiteral("reader@velmora.app") : email;
}

QString defaultAvatarEmoji()
{
    return QStringLiteral("\U0001F4D6");
}

std::pair<std::optional<QString>, std::optional<QString>> profileSaveArgs(const QString &nicknameText,
                                                                          const QString &chosenEmoji,
                                                                          const CommunityProfile &stored)
{
    const QString nickname = nicknameText.trimmed();
    std::optional<QString> emoji;
    if (chosenEmoji != stored.avatarEmoji)
        emoji = chosenEmoji;
    std::optional<QString> nick;
    // An emptied nickname is sent as an empty string, not as none. Both halves of the pair share
    // one type, so swapping them would still compile.
    if (nickname != stored.nickname)
        nick = nickname;
    return {emoji, nick};
}

bool profileDirty(const QString &nicknameText, const QString &savedNickname, const QString &chosenEmoji,
                  const QString &savedEmoji)
{
    return nicknameText.trimmed() != savedNickname || chosenEmoji != savedEmoji;
}

QString formatMemberSince(const QDateTime &when)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when.toLocalTime().date();
    return QLatin1String(months[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.year());
}

int entranceDelayMs(int index)
{
    return 70 * std::max(0, index);
}

double shakeOffset(double t)
{
    if (t <= 0 || t >= 1)
        return 0;
    // The sign flips every eighth of the way while the swing shrinks: t = 0.125 gives -5.25, t =
    // 0.5 gives +3.
    const double sign = (int(std::floor(8 * t)) % 2 == 0) ? 1.0 : -1.0;
    return (1 - t) * 6 * sign;
}

HeroMetrics heroMetrics(double s)
{
    HeroMetrics m;
    m.halo = 1.18 * s;
    m.emojiSize = 0.54 * s;
    // The limits hold the badge at 22 for discs below about 73 and at 40 above about 133. The edit
    // icon scales with the limited badge, not with the disc: s = 100 gives 30 and 13.2.
    m.badge = std::clamp(0.3 * s, 22.0, 40.0);
    m.editIcon = 0.44 * m.badge;
    m.ring = std::clamp(0.024 * s, 1.8, 2.8);
    m.badgeInset = 0.035 * s;
    m.artSize = 0.8 * s;
    return m;
}

} // namespace AccountRules
