# Sourced by tools/dev.sh and tools/exercise.sh: sanitizer_env ROOT BUILD_DIR exports the environment a
# sanitizer build's programs run under. It checks for leaks, stops at undefined behaviour as at any other fault,
# and forgives only the toolkit's own faults listed, each with its reason, in tools/sanitizer_suppressions.txt
# (written out as the sanitizers' own files into BUILD_DIR/sanitizer).
sanitizer_env() {
  local root=$1 build=$2 list dir extra
  list="$root/tools/sanitizer_suppressions.txt"
  case "$build" in
    /*) dir="$build/sanitizer" ;;
    *) dir="$root/$build/sanitizer" ;;
  esac
  mkdir -p "$dir"
  entries() { sed -n "s/^$1[[:space:]]\{1,\}\([^#[:space:]]\{1,\}\).*/\1/p" "$list"; }
  entries lsan >"$dir/lsan.supp"
  entries ubsan >"$dir/ubsan.supp"
  extra=$(entries asan-option | paste -sd: -)
  export ASAN_OPTIONS="detect_leaks=1${extra:+:$extra}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$dir/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="suppressions=$dir/ubsan.supp:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
}
