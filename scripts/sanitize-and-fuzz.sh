#!/usr/bin/env bash
# CI's second pass, after scripts/test.sh. One clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (undefined behaviour stops the program) serves both halves: the
# whole test suite runs once more in it, then each fuzz target runs for FUZZ_SECONDS (default
# 60) on a copy of its corpus. Any sanitizer report or fuzz finding fails the run, and so does
# a warning of clang's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}
build=build-sanitize

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCOLONNADE_FUZZ=ON -DCOLONNADE_BENCH=OFF -DCOLONNADE_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"

targets=(reassembly decoders files dispatch show event_lines)
targets+=(filter_text response) # the readers of filter settings and measured responses
targets+=(remote_json osc_dispatch) # the remote control's command reader and OSC dispatch
for t in "${targets[@]}"; do
    work="$build/fuzz-run/$t"
    rm -rf "$work" && mkdir -p "$work/corpus"
    cp -r "fuzz/corpus/$t/." "$work/corpus/"
    echo "fuzz_$t: $seconds s"
    if ! "$build/fuzz/fuzz_$t" "$work/corpus" -max_total_time="$seconds" \
        -artifact_prefix="$work/" -print_final_stats=1 2>"$work/log"; then
        tail -n 60 "$work/log"
        echo "fuzz_$t found a fault; the input is in $work" >&2
        exit 1
    fi
    grep -E '^Done' "$work/log"
done
