"""The catalogue's languages."""

# The twelve catalogue languages, in the order the lookup compares them. A language is offered (generated, looked
# up and listed) once app/l10n/data/ has its message file (a language still being written waits in app/l10n/wip/);
# a language without one falls to English like an unsupported one.
LANGUAGES = ["de", "en", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"]
