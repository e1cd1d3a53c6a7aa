# Bad input and faults, sourced by scripts/test and scripts/fuzz after
# lib.sh: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# one full headless run under valgrind's memcheck, and the fuzz targets.
# Each step returns non-zero on failure by itself (set -e does not reach into
# a function called as a condition), so that the caller can run them all.

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/bin/llvm-symbolizer-14 ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
fuzz_build="$root/build-fuzz"

# The fuzz targets: a corpus in fuzz/corpus/NAME and a built fuzz-NAME.
fuzz_targets() {
  local corpus
  for corpus in "$root"/fuzz/corpus/*/; do
    corpus="$(basename "$corpus")"
    [ -x "$fuzz_build/fuzz/fuzz-$corpus" ] && echo "$corpus"
  done
  return 0
}

# The player's window tests run without leak detection: SDL loads X11 and
# Mesa at run time and unloads them at exit, before LeakSanitizer looks, so
# their leaks cannot be told from ours there.
sanitized_suite() {
  echo "== every test under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
  (cd "$root" && cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j "$(nproc)") || return 1
  local failed=0
  (cd "$root" && ctest --preset sanitize -j "$(nproc)") || failed=1
  (cd "$root" && ctest --preset sanitize-window -j "$(nproc)") || failed=1
  return "$failed"
}

# A full run of the effect recorded as a GIF, then the two ways a picture
# can fail (rejected, too many points), and every picture of the loader's
# table; any memory error, a read of an uninitialised byte or a block
# definitely lost fails it. Valgrind follows stacks through libraries built
# without frame pointers, so no suppression is needed here.
memcheck_run() {
  echo "== embers-render and the loader's table under valgrind memcheck" >&2
  local valgrind=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite
                  --errors-for-leak-kinds=definite)
  local memcheck=("${valgrind[@]}" "$build_dir/app/embers-render")
  local out
  out="$(mktemp -d)" || return 1
  "${valgrind[@]}" "$build_dir/tests/core/loader_tests" --gtest_brief=1 >/dev/null &&
    "${memcheck[@]}" "$root/samples/embers.bmp" -o "$out/memcheck.gif" --seed 1 -q
  local status=$?
  rm -rf "$out"
  [ "$status" -eq 0 ] || return 1
  local picture
  for picture in bits-4 valid-4681-black; do
    status=0
    "${memcheck[@]}" "$root/fuzz/corpus/loader/$picture.bmp" -o /dev/null --format raw 2>/dev/null || status=$?
    if [ "$status" -ne 1 ]; then
      echo "memcheck: embers-render on $picture.bmp exited $status, not 1" >&2
      return 1
    fi
  done
}

build_fuzzers() {
  (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)")
}

# fuzz_target NAME SECONDS [libFuzzer options...]: replays the committed
# corpus, then fuzzes for SECONDS, keeping what it finds in build-fuzz only.
# A crash is left in build-fuzz/artifacts/NAME/ and fails the run.
fuzz_target() {
  local name="$1" seconds="$2" corpus="$root/fuzz/corpus/$1"
  shift 2
  local found="$fuzz_build/found/$name" artifacts="$fuzz_build/artifacts/$name/"
  mkdir -p "$found" "$artifacts" || return 1
  local -x LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
  if ! "$fuzz_build/fuzz/fuzz-$name" -runs=0 -artifact_prefix="$artifacts" "$corpus" ||
     ! "$fuzz_build/fuzz/fuzz-$name" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$artifacts" "$@" "$found" "$corpus"; then
    echo "fuzz-$name failed; the input is in $artifacts. Keep it as" \
      "fuzz/corpus/$name/regression-NAME and fix the fault." >&2
    return 1
  fi
}

# A short fuzz of every target, about SECONDS in all (default 40). Each
# target's output goes to build-fuzz/NAME.log, shown in full when it fails.
fuzz_smoke() {
  local total="${1:-40}" name log targets
  echo "== fuzz smoke: corpus replay and ${total} s of fuzzing" >&2
  build_fuzzers || return 1
  mapfile -t targets < <(fuzz_targets)
  if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz smoke: no fuzz target was built" >&2
    return 1
  fi
  for name in "${targets[@]}"; do
    log="$fuzz_build/$name.log"
    if ! fuzz_target "$name" $(( total / ${#targets[@]} )) >"$log" 2>&1; then
      cat "$log" >&2
      return 1
    fi
    grep -E '^(INFO: seed corpus|Done|stat::number_of_executed_units|stat::peak_rss)' "$log" |
      sed "s/^/fuzz-$name: /" >&2
  done
}
