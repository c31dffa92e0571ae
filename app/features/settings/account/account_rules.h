#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

struct AppAuthState;
struct CommunityProfile;

// The rules of the account screen that need no view.
namespace AccountRules {

// Which body the screen shows.
enum class Body { spinner, error, guest, guestUnreachable, member };
// `state`: the account state to show (the current one, else the last known), none when there is none;
// `loadFailed`: the account state could not be built; `unreachable`: the server was not reached while setting up
// the guest session, and no account state has arrived since (a later failure, such as a refused sign-in, does not
// end it, so the form stays up).
Body body(const std::optional<AppAuthState> &state, bool loadFailed, bool unreachable);

// Form checks of the guest view; the message, or empty when the field is acceptable.
QString emailFieldError(const QString &text);
QString passwordFieldError(const QString &text);

// The e-mail sheets' shape check: the trimmed text holds "@" and "." and has at least 5 characters.
bool emailShapeValid(const QString &text);
// The code field keeps digits only, at most 10.
QString codeDigits(const QString &typed);
// A code can be sent with 6 to 10 characters (trimmed).
bool codeValid(const QString &code);
// The resend button: "Send a new code" at 0 or below, else "Send a new code in <n>s".
QString resendLabel(int secondsLeft);
constexpr int kResendCooldownSeconds = 60;

// What must be typed to remove an account: its e-mail, or, for an account without one, the confirmation word.
QString deleteExpected(const QString &email);
// Whether the typed text confirms the removal: case and surrounding spaces ignored; never for an empty text.
bool deleteMatches(const QString &typed, const QString &email);
// The address the delete sheet names: the e-mail, or "your account".
QString deleteDisplayEmail(const QString &email);

// The loading card's progress line: "3 / 10", empty while there is no total.
QString progressText(int done, int total);

// The placeholder shown for a member without an e-mail address.
QString memberEmailOrPlaceholder(const QString &email);

// The default avatar of a profile without an emoji.
QString defaultAvatarEmoji();
// The fields a profile save sends, (emoji, nickname); none leaves that field unchanged. Compared with the stored
// profile, so a profile without a stored emoji sends the default on its first save.
std::pair<std::optional<QString>, std::optional<QString>> profileSaveArgs(const QString &nicknameText,
                                                                          const QString &chosenEmoji,
                                                                          const CommunityProfile &stored);
// The edit fields differ from their baseline (the nickname trimmed).
bool profileDirty(const QString &nicknameText, const QString &savedNickname, const QString &chosenEmoji,
                  const QString &savedEmoji);
constexpr int kNicknameMaxLength = 32;
constexpr int kJustSavedMs = 1600;

// "Mar 2024": the month's fixed English abbreviation and the year, in local time.
QString formatMemberSince(const QDateTime &when);

// The entrance of a view's blocks: block `index` starts rising after 70 ms x index and takes 480 ms.
constexpr int kEntranceMs = 480;
int entranceDelayMs(int index);
// The sideways offset of the nickname field's 340 ms shake at progress t (0..1).
double shakeOffset(double t);

// The hero avatar's measures for a disc of diameter `size`.
struct HeroMetrics {
    double halo = 0;
    double emojiSize = 0;
    double badge = 0;
    double editIcon = 0;
    double ring = 0;
    double badgeInset = 0;
    double artSize = 0;
};
HeroMetrics heroMetrics(double size);

} // namespace AccountRules
