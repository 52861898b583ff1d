#!/usr/bin/env bash
# The query road under stress: the core's unit tests under ASan and UBSan,
# each libFuzzer target for a bounded time, and tolvanix-size against the
# hostile server. Prints one table; exits non-zero on any failure or finding.
# FUZZ_SECONDS sets each target's time (default 20).
set -uo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds="${FUZZ_SECONDS:-20}"
targets=(answer url base64 ini query download_name)
out=build/reliability
rm -rf "$out"
mkdir -p "$out"

python3=/usr/bin/python3
[ -x "$python3" ] || python3="$(command -v python3)"

# Sanitizer reports in a log, whatever test or target printed them.
sanitizer_reports() {
  grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$1" || true
}

failed=0
rows=()
row() { rows+=("$(printf '| %-40s | %-22s | %8s |' "$1" "$2" "$3")"); }
number() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$1"; }

echo "== Reliability: building"
{
  cmake --preset linux >/dev/null && cmake --build --preset linux &&
    cmake --preset sanitize >/dev/null && cmake --build --preset sanitize &&
    cmake --preset fuzz >/dev/null && cmake --build --preset fuzz
} >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log"
  echo "reliability: the build failed (see $out/build.log)" >&2
  exit 1
}

echo "== Reliability: core unit tests under ASan and UBSan"
ctest --preset sanitize >"$out/sanitize.log" 2>&1
status=$?
summary="$(grep -E '[0-9]+% tests passed' "$out/sanitize.log" || true)"
total="$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$summary")"
bad="$(sed -nE 's/.*, ([0-9]+) tests? failed.*/\1/p' <<<"$summary")"
reports="$(sanitizer_reports "$out/sanitize.log")"
[ "$status" -eq 0 ] && [ "$reports" -eq 0 ] || failed=1
row "core unit tests, ASan+UBSan" "$(( ${total:-0} - ${bad:-0} ))/${total:-0} passed" "$reports"

echo "== Reliability: fuzz seeds and past findings"
ctest --preset fuzz >"$out/fuzz-seeds.log" 2>&1
status=$?
seeds="$(find tests/fuzz/corpus -type f | wc -l)"
reports="$(sanitizer_reports "$out/fuzz-seeds.log")"
crashes="$(grep -c 'Test unit written to' "$out/fuzz-seeds.log" || true)"
[ "$status" -eq 0 ] && [ "$reports" -eq 0 ] || failed=1
row "fuzz seeds, each target once" "$seeds inputs, $( [ "$status" -eq 0 ] && echo passed || echo FAILED)" "$(( reports + crashes ))"

echo "== Reliability: tolvanix-size against the hostile server"
(
  cd tests/peers &&
    TOLVANIX_SIZE="$PWD/../../build/linux/src/cli/tolvanix-size" LANG=C LC_ALL=C \
      "$python3" -B -m unittest -v test_hostile
) >"$out/hostile.log" 2>&1
status=$?
line="$(grep -E '^hostile cases: [0-9]+ passed, [0-9]+ failed$' "$out/hostile.log" || true)"
passed="$(sed -nE 's/^hostile cases: ([0-9]+) passed.*/\1/p' <<<"$line")"
bad="$(sed -nE 's/.* ([0-9]+) failed$/\1/p' <<<"$line")"
[ "$status" -eq 0 ] && [ -n "$line" ] || failed=1
row "hostile server, tolvanix-size e2e" "${passed:-0}/$(( ${passed:-0} + ${bad:-0} )) cases passed" "${bad:-?}"

echo "== Reliability: fuzzing, ${fuzz_seconds} s a target, two at a time"
fuzz() {
  local t="$1" dict=()
  mkdir -p "$out/corpus-$t" "$out/findings-$t"
  case "$t" in base64 | ini) ;; *) dict=(-dict=tests/fuzz/http.dict) ;; esac
  build/fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$out/findings-$t/" \
    "$out/corpus-$t" "tests/fuzz/corpus/$t" >"$out/fuzz-$t.log" 2>&1
}
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for t in "${targets[@]:i:2}"; do
    fuzz "$t" &
    pids+=($!)
  done
  wait "${pids[@]}"
done
for t in "${targets[@]}"; do
  runs="$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)/\1/p' "$out/fuzz-$t.log")"
  found="$(find "$out/findings-$t" -type f | wc -l)"
  reports="$(sanitizer_reports "$out/fuzz-$t.log")"
  [ -n "$runs" ] && [ "$found" -eq 0 ] && [ "$reports" -eq 0 ] || failed=1
  row "fuzz_$t, ${fuzz_seconds} s" "$(number "${runs:-0}") executions" "$(( found > reports ? found : reports ))"
done

echo
printf '| %-40s | %-22s | %8s |\n' "check" "ran" "findings"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..24})" "$(printf -- '-%.0s' {1..10})"
printf '%s\n' "${rows[@]}"
echo
if [ "$failed" -ne 0 ]; then
  echo "reliability: FAILED; logs and findings are in $out/" >&2
  find "$out" -path '*/findings-*' -type f >&2
  exit 1
fi
echo "reliability: no failure, no finding (logs in $out/)"
