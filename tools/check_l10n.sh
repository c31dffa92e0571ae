#!/usr/bin/env bash
# Text catalogue checks (run by tools/dev.sh test):
#  - app/l10n/gen must be what tools/l10n/gen_l10n.py makes of app/l10n/data (regenerate and commit it);
#  - every offered language must carry every placeholder and plural form its English text has;
#  - every offered language must have a text for every key.
set -euo pipefail
cd "$(dirname "$0")/.."

# While the German and Spanish texts are still being written, keys without a text are reported but do not fail
# the check. Set to 1 once app/l10n/data/de.json and es.json hold every key (check_data.py prints how many are
# missing); from then on a missing text fails.
L10N_REQUIRE_COMPLETE=${L10N_REQUIRE_COMPLETE:-0}

status=0
python3 tools/l10n/gen_l10n.py --check || status=1
if [ "$L10N_REQUIRE_COMPLETE" = "1" ]; then
  python3 tools/l10n/check_data.py --require-complete || status=1
else
  python3 tools/l10n/check_data.py || status=1
fi
exit $status
