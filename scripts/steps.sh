# The steps of scripts/test, each with its output in a log file and one
# line on the terminal, and a verdict line at the end. Sourced after lib.sh.
#   steps_begin LOGDIR
#   step NAME LOG COMMAND...   (runs even when a step before it failed)
#   steps_end                  (prints "N passed, N failed"; fails if any did)
# A step that cannot run here returns $step_skipped after printing why as
# its last line: it is reported as skipped, with the reason, and fails nothing.
step_skipped=77

steps_begin() {
  steps_logs="$1"
  steps_passed=0
  steps_failed=0
  steps_skipped=0
  rm -rf "$steps_logs"
  mkdir -p "$steps_logs"
}

# What a log says in short: ctest's counts, node's test runner's, and how
# many inputs each fuzz target ran.
step_detail() {
  sed -n -E -e 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 tests, \1 failed/p' \
    -e 's/^# tests ([0-9]+)$/\1 node tests/p' -e 's/^# fail ([1-9][0-9]*)$/\1 failed/p' \
    -e 's/^(fuzz-[a-z]+): stat::number_of_executed_units: *([0-9]+)$/\1 \2 runs/p' "$1" | paste -sd ';' | sed 's/;/; /g'
}

step() {
  local name="$1" log="$steps_logs/$2.log" start=$SECONDS status=0
  shift 2
  "$@" >"$log" 2>&1 </dev/null || status=$?
  local verdict="ok" detail
  detail="$(step_detail "$log")"
  if [ "$status" -eq 0 ]; then
    steps_passed=$((steps_passed + 1))
  elif [ "$status" -eq "$step_skipped" ]; then
    steps_skipped=$((steps_skipped + 1))
    verdict="skip"
    detail="$(tail -n 1 "$log")"
  else
    steps_failed=$((steps_failed + 1))
    verdict="FAILED"
  fi
  printf '%-6s %-16s %5ss  %s%s\n' "$verdict" "$name" "$((SECONDS - start))" "${log#"$root"/}" \
    "${detail:+  ($detail)}"
  if [ "$status" -ne 0 ] && [ "$status" -ne "$step_skipped" ]; then
    # CI keeps nothing but what is printed.
    if [ "${CI:-}" = "true" ]; then sed 's/^/    /' "$log"; else tail -n 40 "$log" | sed 's/^/    /'; fi
  fi
}

steps_end() {
  local skipped=""
  [ "$steps_skipped" -eq 0 ] || skipped=", $steps_skipped skipped"
  echo "$steps_passed passed, $steps_failed failed$skipped"
  [ "$steps_failed" -eq 0 ]
}
