"""The catalogue's languages."""

# The twelve catalogue languages, in the order the lookup compares them.
LANGUAGES = ["de", "en", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"]

# The languages the application offers. The nine further catalogues (fr, id, ja, ko, pt, ru, th, vi, zh) have
# no data files yet, so until they do only English, German and Spanish are generated, looked up and offered;
# any other language falls to English like an unsupported one. When app/l10n/data/ holds all twelve, replace
# this list with LANGUAGES.
OFFERED_LANGUAGES = ["de", "en", "es"]
