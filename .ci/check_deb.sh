#!/usr/bin/env bash
# The Debian package as a user meets it: packed by cpack from a build, its fields and files
# checked, installed with dpkg, the installed examples run and compared byte for byte with the
# same examples run by the build's programs, every man page read with man -l, then removed,
# leaving nothing behind. Needs root; runs again on a machine it ran on before (a package left
# installed by an earlier run is removed first), and removes what it installed however it ends.
#   .ci/check_deb.sh [BUILD_DIR]      (default: build, the default preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)
package=hydro-exercises
programs=(soilcol evapday tenthgrid gridxyz)
# Every program and tool has a page: the build's pages name what /usr/bin must hold.
pages=()
for page in "$build"/man/*.1.gz; do
    [ -e "$page" ] && pages+=("$(basename "$page" .1.gz)")
done

die() {
    echo "check_deb.sh: FAIL: $*" >&2
    exit 1
}
say() { echo "check_deb.sh: $*"; }

if [ "$(id -u)" -ne 0 ]; then
    [ "${CI:-}" != true ] || die "needs root, to install the package"
    say "skipped: needs root, to install the package"
    exit 0
fi
for tool in dpkg dpkg-deb dpkg-query man cpack; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is not installed"
done

work=$(mktemp -d)
installed_here=0
cleanup() {
    if [ "$installed_here" -eq 1 ]; then
        dpkg --purge "$package" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

installed() { [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ]; }

version=$(head -n 1 "$build/hydro_version.txt")
arch=$(dpkg --print-architecture)

# Packed from the build, under Debian's name for it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; die "cpack -G DEB failed"; }
deb=$work/package/${package}_${version}_${arch}.deb
[ -s "$deb" ] || die "cpack wrote no $(basename "$deb"), only: $(ls "$work/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || die "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || die "Version: $(field Version), the build's is $version"
[ -n "$(field Maintainer)" ] || die "no Maintainer"
for lib in libc6 libstdc++6; do
    [[ ", $(field Depends)," == *", $lib "* ]] || die "Depends lacks $lib: $(field Depends)"
done
for recommended in parallel gnuplot-nox python3-pandas; do
    [[ ", $(field Recommends)," == *", $recommended,"* ]] ||
        die "Recommends lacks $recommended: $(field Recommends)"
done

# What Debian's own checker calls an error (its warnings are left to the reader).
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log" >&2; die "lintian finds errors in the package"; }
elif [ "${CI:-}" = true ]; then
    die "lintian is not installed"
fi

# Every path in its place: programs in /usr/bin, pages in /usr/share/man/man1, the rest in the
# package's own folders of /usr/share, the reader package where Debian's python3 finds it.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' >"$work/contents"
while IFS= read -r path; do
    case $path in
        /usr | /usr/bin | /usr/share | /usr/share/doc | /usr/share/man | /usr/share/man/man1) ;;
        /usr/bin/* | /usr/share/man/man1/*.1.gz) ;;
        /usr/share/$package | /usr/share/$package/* | /usr/share/doc/$package | /usr/share/doc/$package/*) ;;
        /usr/lib | /usr/lib/python3 | /usr/lib/python3/dist-packages) ;;
        /usr/lib/python3/dist-packages/hydro_reader | /usr/lib/python3/dist-packages/hydro_reader/*) ;;
        *) die "a file out of place: $path" ;;
    esac
done <"$work/contents"
[ "${#pages[@]}" -gt "${#programs[@]}" ] || die "the build made pages only of: ${pages[*]}"
for f in "${pages[@]}"; do
    grep -qx "/usr/bin/$f" "$work/contents" || die "no /usr/bin/$f"
    grep -qx "/usr/share/man/man1/$f.1.gz" "$work/contents" || die "no man page of $f"
done
for f in doc/$package/README.md doc/$package/changelog.gz doc/$package/copyright \
         $package/hydro_version.txt $package/examples/run_examples.sh; do
    grep -qx "/usr/share/$f" "$work/contents" || die "no /usr/share/$f"
done

# A package left by an earlier run goes first. A file of the package already on the machine
# and not the package's would be overwritten and then removed with it: refused.
if installed; then
    say "removing the $package left installed by an earlier run"
    dpkg --purge "$package" >/dev/null
fi
while IFS= read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        die "$path is on this machine already, not from the package: remove it first"
    fi
done <"$work/contents"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; die "dpkg -i failed"; }
installed_here=1
installed || die "dpkg -i left $package not installed"
dpkg -L "$package" | sort >"$work/listed"

for p in "${programs[@]}"; do
    answer=$(cd "$work" && "/usr/bin/$p" --version)
    [ "$answer" = "$p ($package) $version" ] || die "/usr/bin/$p --version said '$answer'"
done
cmp -s "/usr/share/$package/hydro_version.txt" "$build/hydro_version.txt" ||
    die "/usr/share/$package/hydro_version.txt is not the build's version"

# The installed examples against the build's, in folders of their own. The sweep's job log,
# summaries and row results hold the times and hosts of its runs, its record of the rows the
# paths of the table and the picture scripts, and the pictures are left out; every file a
# program wrote must be the same bytes.
mkdir "$work/installed" "$work/built"
(cd "$work/installed" && "/usr/share/$package/examples/run_examples.sh") >"$work/installed.log" 2>&1 ||
    { cat "$work/installed.log" >&2; die "the installed examples failed"; }
"$source_dir/examples/run_examples.sh" "$build" "$work/built/hydro_examples" >"$work/built.log" 2>&1 ||
    { cat "$work/built.log" >&2; die "the build's examples failed"; }
if ! diff -r -x '*.png' -x joblog.txt -x summary.txt -x summary.csv -x result.txt -x .rows \
        "$work/installed/hydro_examples" "$work/built/hydro_examples" >"$work/diff.txt"; then
    head -n 20 "$work/diff.txt" >&2
    die "the installed examples wrote other bytes than the build's"
fi
[ -s "$work/installed/hydro_examples/soilcol/run/steady.txt" ] || die "the examples made no profile"

# Each page found by name and read as man reads it, without a warning.
for p in "${pages[@]}"; do
    page=$(man -w "$p" 2>/dev/null) || die "man -w $p finds no page"
    [ "$page" = "/usr/share/man/man1/$p.1.gz" ] || die "man -w $p gives $page"
    MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err" ||
        die "man -l $page failed: $(cat "$work/page.err")"
    [ ! -s "$work/page.err" ] || die "man -l $page warns: $(cat "$work/page.err")"
    grep -q "^NAME" "$work/page.txt" && grep -q "^SYNOPSIS" "$work/page.txt" ||
        die "man -l $page shows no NAME and SYNOPSIS"
done

# Removed: the package is gone, and of what it listed only folders that other packages own
# are left.
dpkg --purge "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; die "dpkg --purge failed"; }
installed_here=0
! dpkg-query -W "$package" >/dev/null 2>&1 || die "dpkg still knows $package after --purge"
while IFS= read -r path; do
    [ -e "$path" ] || continue
    [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 || die "left behind after removal: $path"
done <"$work/listed"

say "passed: $(basename "$deb") installed, its examples the build's bytes," \
    "${#pages[@]} programs and tools with their pages, removed without a trace"
