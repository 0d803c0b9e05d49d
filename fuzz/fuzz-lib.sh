# Sourced by ./test and fuzz/run-long (from the repository's top folder): builds the fuzz
# targets with clang in their own build folder, writes the seed corpus, and runs libFuzzer.
#
# The targets, by name: log (fuzz/fuzz_log.cpp: arbitrary bytes as a log through the codec,
# loading, the text view, saving and the streamed repair) and store (fuzz/fuzz_store.cpp:
# arbitrary bytes as the repair memory's store, then a repair's look-ups and records). A
# target NAME other than log has its program, seed program, corpus folders and artifacts
# under the log target's names with -NAME added.
#
# Corpus folders: build/fuzz/corpus is the working corpus (libFuzzer adds what it finds and
# it persists between runs); build/fuzz/seeds is rewritten by weather-fix-make-corpus on every
# build (build/fuzz/seeds-NAME by weather-fix-make-NAME-corpus); fuzz/regressions, where it
# exists, holds minimized inputs of faults found before (there are none yet).
# A failing input is written to build/fuzz/artifacts/.
weather_fix_fuzz_targets=(log store)

# Sets the program, folders and libFuzzer options of the target named $1, and the bound of
# its run in ./test (fuzz_bounded).
weather_fix_fuzz_target() {
  local suffix=""
  [ "$1" = log ] || suffix="-$1"
  fuzz_program=build/fuzz/fuzz/weather-fix-fuzz$suffix
  fuzz_seed_program=build/fuzz/fuzz/weather-fix-make${suffix}-corpus
  fuzz_corpus=build/fuzz/corpus$suffix
  fuzz_seeds=build/fuzz/seeds$suffix
  fuzz_regressions=fuzz/regressions$suffix
  fuzz_artifacts=build/fuzz/artifacts$suffix
  case $1 in
    # Inputs of up to 64 KiB: logs of many dives, read in the fuzzing build's blocks of 4 KiB
    # (WEATHER_FIX_READ_BLOCK), so that dives are cut where one read ends and the next
    # begins; without it libFuzzer takes its limit from the largest seed.
    # ./test's share: 20,000 inputs or a minute.
    log)
      fuzz_options=(-max_len=65536)
      fuzz_bounded=(-runs=20000 -max_total_time=60)
      ;;
    # Stores up to a little past the bound of what the memory reads with the program's
    # capacity (a header and 32,768 records of 32 bytes), as the largest seeds are. Its
    # share of ./test is shorter, so that with its build and seeds it adds about a minute.
    store)
      fuzz_options=(-max_len=$((32 + 32768 * 32 + 4096)))
      fuzz_bounded=(-runs=20000 -max_total_time=50)
      ;;
    *)
      fuzz_options=()
      fuzz_bounded=(-runs=20000 -max_total_time=60)
      ;;
  esac
}

weather_fix_fuzz_build() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWEATHER_FIX_SANITIZE=ON -DWEATHER_FIX_FUZZ=ON -DWEATHER_FIX_TESTS=OFF \
    -DWEATHER_FIX_READ_BLOCK=4096 >/dev/null
  local programs=() target
  for target in "${weather_fix_fuzz_targets[@]}"; do
    weather_fix_fuzz_target "$target"
    programs+=("$(basename "$fuzz_program")" "$(basename "$fuzz_seed_program")")
  done
  cmake --build build/fuzz --target "${programs[@]}"
  for target in "${weather_fix_fuzz_targets[@]}"; do
    weather_fix_fuzz_target "$target"
    rm -rf "$fuzz_seeds"
    "$fuzz_seed_program" "$fuzz_seeds"
    mkdir -p "$fuzz_corpus" "$fuzz_artifacts"
  done
}

# weather_fix_fuzz_run TARGET LIBFUZZER-ARGUMENTS...: one run of the target over its three
# corpus folders.
weather_fix_fuzz_run() {
  weather_fix_fuzz_target "$1"
  shift
  local inputs=("$fuzz_corpus" "$fuzz_seeds")
  [ -d "$fuzz_regressions" ] && inputs+=("$fuzz_regressions")
  # Every input is saved several times, each save syncing its file and folder: every
  # fuzzing process makes its files in a folder of its own below this one, on a memory file
  # system when there is one, where a sync costs nothing (on a disk it is a third of the
  # inputs a second). libFuzzer's own files of a run on several jobs (TMPDIR) go there too.
  # A process that fails leaves its folder behind, so the whole tree goes when the run
  # ends, however it ends.
  local base=/dev/shm
  [ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
  local scratch
  scratch=$(mktemp -d "$base/weather-fix-fuzz-run-XXXXXX")
  local status=0
  # Sanitizer reports end the run as a failure, like in the tests; leaks are checked too.
  WEATHER_FIX_FUZZ_TMP="$scratch" TMPDIR="$scratch" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
    "$fuzz_program" -artifact_prefix="$fuzz_artifacts/" -timeout=10 -print_final_stats=1 \
    "${fuzz_options[@]}" "$@" "${inputs[@]}" || status=$?
  rm -rf "$scratch"
  return "$status"
}
