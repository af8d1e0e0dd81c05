#!/usr/bin/env bash
# The build's version: the commit, a mark for a changed tree, none for a source outside its own
# checkout, a changelog entry Debian reads, files left alone when nothing changed; and a
# configure with flags that can move results gets another mark, one with only other warnings
# the same.
#   check_build_version.sh CMAKE SOURCE_DIR
set -u

cmake=${1:?cmake} source_dir=${2:?source dir}
script=$source_dir/cmake/build_version.cmake

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid
unset GIT_DIR GIT_WORK_TREE

# version_of SOURCE OUTPUT [GIT]: runs the script, prints the version it wrote.
version_of() {
    "$cmake" -DSOURCE_DIR="$1" -DOUTPUT_DIR="$2" -DRELEASE=9.8.7 -DPACKAGE=hydro-exercises \
        -DFLAGS_MARK=f0123abcd -DMAINTAINER="A Maintainer <a@example.invalid>" \
        -DGIT_EXECUTABLE="${3:-git}" -P "$script" >/dev/null 2>&1 || echo "(the script failed)"
    head -n 1 "$2/hydro_version.txt" 2>/dev/null
}

repo=$work/repo
mkdir -p "$repo/sub"
git -C "$repo" init -q
echo one >"$repo/tracked.txt"
git -C "$repo" add tracked.txt
git -C "$repo" commit -qm one
first=$(git -C "$repo" rev-parse --short=10 HEAD)

# check LABEL SOURCE EXPECTED [GIT]: the version the script writes for SOURCE as it is now.
check() {
    local label=$1 source=$2 expected=$3 git=${4:-git} got
    got=$(version_of "$source" "$work/out" "$git")
    # shellcheck disable=SC2053
    [[ $got == $expected ]] || fail "$label: '$got', expected '$expected'"
}
check "a clean checkout" "$repo" "9.8.7+git1.g$first.f0123abcd"
echo untracked >"$repo/new.txt"
check "an untracked file" "$repo" "9.8.7+git1.g$first.f0123abcd"
echo two >"$repo/tracked.txt"
check "a tracked file changed" "$repo" "9.8.7+git1.g$first.dirty.f0123abcd"
git -C "$repo" commit -qam two
check "the next commit" "$repo" "9.8.7+git2.g$(git -C "$repo" rev-parse --short=10 HEAD).f0123abcd"
check "a source folder inside another checkout" "$repo/sub" "9.8.7+f0123abcd"
mkdir "$work/plain"
check "a source without git history" "$work/plain" "9.8.7+f0123abcd"
check "no git program" "$repo" "9.8.7+f0123abcd" "$work/no-such-git"

# Nothing rewritten when the version stays: the programs are not compiled again.
version_of "$repo" "$work/same" >/dev/null
touch -d '2001-01-01' "$work/same/generated/hydro_version.hpp" "$work/same/hydro_version.txt"
version_of "$repo" "$work/same" >/dev/null
[ -z "$(find "$work/same" -name 'hydro_version.*' -newermt '2001-01-02')" ] ||
    fail "an unchanged version rewrote its files"
grep -qx "#define HYDRO_VERSION \"$(head -n 1 "$work/same/hydro_version.txt")\"" \
    "$work/same/generated/hydro_version.hpp" || fail "the header does not hold the version"

# The changelog entry is one Debian reads, of this version.
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
    gzip -dc "$work/same/package/changelog.gz" >"$work/changelog"
    for f in Source Version Maintainer; do
        value=$(dpkg-parsechangelog -l "$work/changelog" -S "$f" 2>&1)
        case $f in
            Source) want=hydro-exercises ;;
            Version) want=$(head -n 1 "$work/same/hydro_version.txt") ;;
            Maintainer) want="A Maintainer <a@example.invalid>" ;;
        esac
        [ "$value" = "$want" ] || fail "changelog $f: '$value', expected '$want'"
    done
fi

# The mark of the flags, from configures of the project itself (no build, no tests).
mark_of() {
    local dir=$work/configure.$1
    shift
    "$cmake" -S "$source_dir" -B "$dir" -DHYDRO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release "$@" \
        >"$dir.log" 2>&1 || { echo "(configure failed: $(tail -n 3 "$dir.log"))"; return; }
    grep -o 'f[0-9a-f]\{8\}$' "$dir/hydro_version.txt"
}
plain=$(mark_of plain)
contracted=$(mark_of contracted -DCMAKE_CXX_FLAGS=-ffp-contract=fast)
warned=$(mark_of warned "-DCMAKE_CXX_FLAGS=-Wshadow -g")
fast_linked=$(mark_of fast_linked -DCMAKE_EXE_LINKER_FLAGS=-ffast-math)
[[ $plain == f???????? ]] || fail "no flags mark in a plain configure: '$plain'"
[ "$contracted" != "$plain" ] || fail "-ffp-contract=fast kept the mark $plain"
[ "$fast_linked" != "$plain" ] || fail "linking with -ffast-math kept the mark $plain"
[ "$warned" = "$plain" ] || fail "a warning and debug information changed the mark: $warned"

echo "marks: plain $plain, contracted $contracted, warned $warned, fast-linked $fast_linked"
finish "check(s)" "build version: commits, changed trees, sources outside a checkout and flags told apart"
