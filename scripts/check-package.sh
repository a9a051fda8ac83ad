#!/usr/bin/env bash
# Packs a built tree into a Debian package and checks it, in three steps that the tests run
# separately (the last two on the package the first one made):
#   check-package.sh pack BUILD_DIR OUT_DIR              cpack into OUT_DIR (made afresh)
#   check-package.sh contents OUT_DIR APP_ID PROGRAM...  file list, control fields, pages
#   check-package.sh lintian OUT_DIR                     lintian: an error fails; warnings are printed
#   check-package.sh unit OUT_DIR                        systemd-analyze verify on the service's unit
set -euo pipefail
fail() { echo "check-package: $*" >&2; exit 1; }
step=${1:-}
shift || true

# The one package in OUT_DIR.
package_in() {
    shopt -s nullglob
    local debs=("$1"/colonnade_*.deb)
    [ ${#debs[@]} -eq 1 ] || fail "expected one colonnade_*.deb in $1, found ${#debs[@]}"
    deb=${debs[0]}
}

case "$step" in
pack)
    build=$(cd "$1" && pwd)
    out=$2
    rm -rf "$out" && mkdir -p "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
        || { cat "$out/cpack.log"; fail "cpack failed"; }
    package_in "$out"
    echo "check-package: packed $(basename "$deb")"
    ;;
contents)
    package_in "$1"
    appId=$2
    shift 2
    programs=("$@")
    work=$(mktemp -d "${TMPDIR:-/tmp}/colonnade package.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    version=$(dpkg-deb -f "$deb" Version)

    # Every file the package must hold, and no other.
    expected=(usr/share/applications/$appId.desktop usr/share/metainfo/$appId.metainfo.xml
              usr/share/icons/hicolor/scalable/apps/$appId.svg
              usr/share/doc/colonnade/copyright usr/share/doc/colonnade/changelog.gz
              usr/share/doc/colonnade/service.conf.example usr/lib/systemd/system/colonnade-service.service)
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
    # Installed disabled: no maintainer script enables or starts the service.
    control=$(dpkg-deb -I "$deb")
    ! grep -qE '^ *(postinst|prerm|postrm)' <<<"$control" || fail "the package runs a script"
    echo "check-package: $(basename "$deb") holds ${#expected[@]} files as it should:"
    printf '  %s\n' $wanted
    ;;
lintian)
    package_in "$1"
    status=0
    report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
    grep -v 'running with root privileges' <<<"$report" || true
    [ $status -eq 0 ] || fail "lintian reports errors"
    echo "check-package: lintian finds no error in $(basename "$deb")"
    ;;
unit)
    package_in "$1"
    work=$(mktemp -d "${TMPDIR:-/tmp}/colonnade-unit.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    dpkg-deb -x "$deb" "$work/root"
    unit=$work/root/usr/lib/systemd/system/colonnade-service.service
    for line in DynamicUser=yes StateDirectory=colonnade ProtectSystem=strict NoNewPrivileges=yes \
                PrivateTmp=yes WantedBy=multi-user.target; do
        grep -qx "$line" "$unit" || fail "the unit lacks $line"
    done
    # Verified as installed: its program and its manual page are the package's.
    sed "s|^ExecStart=/usr/bin/|ExecStart=$work/root/usr/bin/|" "$unit" >"$work/colonnade-service.service"
    MANPATH="$work/root/usr/share/man" systemd-analyze verify "$work/colonnade-service.service" \
        || fail "systemd-analyze verify fails on the unit"
    echo "check-package: systemd-analyze verify passes on colonnade-service.service"
    ;;
*)
    fail "usage: check-package.sh pack|contents|lintian|unit ..."
    ;;
esac
