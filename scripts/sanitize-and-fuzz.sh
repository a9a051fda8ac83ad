#!/usr/bin/env bash
# CI's second pass, after scripts/test.sh: the whole test suite once more, built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for FUZZ_SECONDS
# (default 60) on a copy of its corpus. Any sanitizer report or fuzz finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOLONNADE_SANITIZE=ON -DCOLONNADE_BENCH=OFF
cmake --build build-sanitize --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure --timeout 600 -j "$(nproc)"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOLONNADE_FUZZ=ON -DCOLONNADE_BENCH=OFF -DBUILD_TESTING=OFF
targets=(reassembly decoders files dispatch)
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
    work="build-fuzz/run-$t"
    rm -rf "$work" && mkdir -p "$work/corpus"
    cp -r "fuzz/corpus/$t/." "$work/corpus/"
    echo "fuzz_$t: $seconds s"
    "build-fuzz/fuzz/fuzz_$t" "$work/corpus" -max_total_time="$seconds" \
        -artifact_prefix="$work/" -print_final_stats=1 2>"$work/log" \
        || { tail -n 60 "$work/log"; echo "fuzz_$t found a fault; the input is in $work" >&2; exit 1; }
    grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
done
