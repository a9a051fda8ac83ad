#!/usr/bin/env bash
# Checks that the C++ files under src/, tests/, fuzz/ and bench/ are formatted as .clang-format
# says; fails naming every file that is not. `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
format=${CLANG_FORMAT:-clang-format}
echo "checking the format with $("$format" --version)"
unformatted=()
while IFS= read -r -d '' file; do
    "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "not formatted as .clang-format says:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "every file is formatted"
