#!/usr/bin/env bash
# Text catalogue checks (run by tools/dev.sh test):
#  - app/l10n/gen must be what tools/l10n/gen_l10n.py makes of app/l10n/data (regenerate and commit it);
#  - every offered language must carry every placeholder and plural form its English text has;
#  - every offered language must have a text for every key;
#  - every QML use names a key and passes its arguments (tools/l10n/check_qml.py);
#  - every text fixed word for word (tests/l10n/data/given_texts.json) is what the data says, exactly.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every offered language must have a text for every key. While a new language's texts are still being written,
# run with L10N_REQUIRE_COMPLETE=0 to have the missing keys reported without failing the check.
L10N_REQUIRE_COMPLETE=${L10N_REQUIRE_COMPLETE:-1}

status=0
python3 tools/l10n/gen_l10n.py --check || status=1
python3 tools/l10n/check_qml.py || status=1
given=(--given tests/l10n/data/given_texts.json)
if [ "$L10N_REQUIRE_COMPLETE" = "1" ]; then
  python3 tools/l10n/check_data.py --require-complete "${given[@]}" || status=1
else
  python3 tools/l10n/check_data.py "${given[@]}" || status=1
fi
exit $status
