#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded
# time: tools/fuzz/run_fuzzers.sh [SECONDS_EACH] [READER...]
# (default 300 seconds; readers dif wks dbf sylk csv, the files of a whole
# run: dataset messages, and the definition files of a chart editor's run:
# graphics printer chartmessages screens). The corpus of each converter starts from the package's samples
# (CSV: the files of tests/converters/csv) and the kept fuzz inputs of
# tests/converters/fixtures (a byte of options,
# then the file); that of dataset from the samples' data set files and
# tests/programs/fixtures, that of messages from files/QVX.MSG, those of the
# definition files from their files/ and tests/definitions/fixtures. Each
# corpus is kept in build-fuzz/corpus/<reader>; crashing inputs land in
# build-fuzz/artifacts/<reader>/ and each target's output in
# build-fuzz/fuzz_<reader>.log; a target's keywords, where the fuzzer does
# not find them soon, are in tools/fuzz/<reader>.dict. The targets run side by side; FUZZ_FORKS=N
# runs each in N processes (libFuzzer's -fork); FUZZ_JOBS (default 4) sets
# the build's parallel jobs. Exits non-zero when a target
# found a failing input.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz"
seconds=${1:-300}
shift || true
readers=("$@")
forks=()
[ "${FUZZ_FORKS:-1}" -gt 1 ] && forks=(-fork="$FUZZ_FORKS")
[ ${#readers[@]} -gt 0 ] || readers=(dif wks dbf sylk csv)

CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target $(printf 'fuzz_%s ' "${readers[@]}")

# Seeds: each sample with a first byte of options 0 (nothing prepared); the
# fixtures kept from earlier runs are fuzz inputs already. SYLK files have no
# extension in samples/ and ".slk" among the fixtures.
seed() {
  local corpus="$build/corpus/$1" samples=$2 fixtures=$3
  mkdir -p "$corpus"
  for file in $samples; do
    { printf '\0'; cat "$file"; } > "$corpus/sample-$(basename "$file")"
  done
  for file in $fixtures; do cp "$file" "$corpus/fixture-$(basename "$file")"; done
}
shopt -s nullglob nocaseglob
fixtures="$root/tests/converters/fixtures"
sylk_samples=()
for file in "$root"/samples/*; do
  [ -f "$file" ] || continue  # samples/keys is a directory
  case $(basename "$file") in *.*) ;; *) sylk_samples+=("$file") ;; esac
done
seed dif "$(echo "$root"/samples/*.dif)" "$(echo "$fixtures"/*.dif)"
seed wks "$(echo "$root"/samples/*.wks)" "$(echo "$fixtures"/*.wks)"
seed dbf "$(echo "$root"/samples/*.dbf)" "$(echo "$fixtures"/*.dbf)"
seed sylk "${sylk_samples[*]}" "$(echo "$fixtures"/*.slk)"
seed csv "$(echo "$root"/tests/converters/csv/*)" "$(echo "$fixtures"/*.csv)"
mkdir -p "$build/corpus/dataset" "$build/corpus/messages"
for file in "$root"/samples/*.qvx "$root"/tests/programs/fixtures/*.qvx; do
  cp "$file" "$build/corpus/dataset/"
done
cp "$root/files/QVX.MSG" "$build/corpus/messages/"
definitions="$root/tests/definitions/fixtures"
seed_definition() {
  mkdir -p "$build/corpus/$1"
  for file in "$root/files/$2" "$definitions"/*."${2##*.}"; do cp "$file" "$build/corpus/$1/"; done
}
seed_definition graphics Graphics.GRP
seed_definition printer Chart.PRN
seed_definition chartmessages Chart.MSG
seed_definition screens Chart.scr
shopt -u nullglob nocaseglob

# The targets run side by side, each for the time given, with temporary
# directories of their own that no other run's clean-up reaches.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
pids=()
for reader in "${readers[@]}"; do
  mkdir -p "$build/artifacts/$reader" "$build/corpus/$reader"
  dictionary=()
  [ -f "$here/$reader.dict" ] && dictionary=(-dict="$here/$reader.dict")
  "$build/fuzz_$reader" "$build/corpus/$reader" "${forks[@]}" "${dictionary[@]}" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$reader/" >"$build/fuzz_$reader.log" 2>&1 &
  pids+=($!)
done
found=0
for i in "${!readers[@]}"; do
  reader=${readers[$i]}
  if wait "${pids[$i]}"; then
    echo "== fuzz_$reader: clean"
  else
    found=1
    echo "== fuzz_$reader: found a failing input (build-fuzz/artifacts/$reader/):"
    grep -E "ERROR|runtime error|fuzz check failed|SUMMARY" "$build/fuzz_$reader.log" | head -n 5
  fi
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" \
      "$build/fuzz_$reader.log" || true
done
exit $found
