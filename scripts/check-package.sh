#!/usr/bin/env bash
# Packs a built tree into a Debian package in a fresh temporary folder (with a space in its
# path), checks the package's file list and control fields, and runs lintian on it: an error
# fails; warnings are printed. Usage: check-package.sh BUILD_DIR APP_ID PROGRAM...
set -euo pipefail
build=$(cd "$1" && pwd)
appId=$2
shift 2
programs=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/colonnade package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/out/colonnade_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one colonnade_*.deb, found ${#debs[@]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

# Every file the package must hold, and no other.
expected=(usr/share/applications/$appId.desktop usr/share/metainfo/$appId.metainfo.xml
          usr/share/icons/hicolor/scalable/apps/$appId.svg
          usr/share/doc/colonnade/copyright usr/share/doc/colonnade/changelog.gz)
for side in 16 32 48 64 128 256; do
    expected+=(usr/share/icons/hicolor/${side}x${side}/apps/$appId.png)
done
for p in "${programs[@]}"; do
    expected+=(usr/bin/$p usr/share/man/man1/$p.1.gz)
done
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
    diff <(echo "$wanted") <(echo "$actual") >&2 || true
    fail "file list differs (< missing, > unexpected)"
fi

# Control fields: dependencies from the libraries the programs link, and who and what it is.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libc6; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
for field in Maintainer Description Section Homepage; do
    [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "no $field"
done
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "Section is not sound"

# The newest release in the metainfo is this version.
dpkg-deb -x "$deb" "$work/root"
newest=$(grep -o '<release version="[^"]*"' "$work/root/usr/share/metainfo/$appId.metainfo.xml" \
         | head -n 1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "metainfo's newest release is $newest, the package $version"
for p in "${programs[@]}"; do
    zcat "$work/root/usr/share/man/man1/$p.1.gz" | grep -q "^\.SH NAME" || fail "$p.1 is no manual page"
done

status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ $status -eq 0 ] || fail "lintian reports errors"
echo "check-package: $(basename "$deb") holds ${#expected[@]} files; lintian: no error"
