#!/usr/bin/env bash
# Installs the build into a temporary prefix and packs it with cpack, then checks what each
# holds and runs the examples from them: from the installed tree with the programs beside it,
# with the programs only in PATH, and from the unpacked package.
#   check_install.sh CMAKE CPACK BUILD_DIR PROJECT VERSION
set -u

cmake=${1:?cmake} cpack=${2:?cpack} build=${3:?build dir} project=${4:?project} version=${5:?version}
programs=(soilcol evapday tenthgrid gridxyz)
limit=120  # seconds for any one step; the examples take a few

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

# check_tree PREFIX LABEL: the programs in bin/, the scripts and examples in share/PROJECT/.
check_tree() {
    local prefix=$1 label=$2 share=$1/share/$project
    for p in "${programs[@]}"; do
        if [ ! -x "$prefix/bin/$p" ]; then
            fail "$label: bin/$p missing or not executable"
            continue
        fi
        local answer
        answer=$(cd "$work" && timeout "$limit" "$prefix/bin/$p" --version)
        [ "$answer" = "$p ($project) $version" ] || fail "$label: $p --version said '$answer'"
    done
    [ -x "$prefix/bin/hydro-topflux" ] || fail "$label: bin/hydro-topflux missing or not executable"
    for f in plot/draw_examples.sh examples/run_examples.sh; do
        [ -x "$share/$f" ] || fail "$label: share/$project/$f missing or not executable"
    done
    for f in plot/profile.gp plot/progress.gp plot/balance.gp plot/evaporation.gp plot/grid.gp \
             examples/soilcol/05_soil/parameter.txt examples/soilcol/run/parameter.txt \
             examples/evapday/worked_run.txt examples/evapday/worked_run.out \
             examples/evapday/season.txt examples/grid/tenths.txt \
             examples/weather/rain.txt examples/weather/run/topflux.txt; do
        [ -s "$share/$f" ] || fail "$label: share/$project/$f missing"
    done
    for f in log.txt balance.txt steady.txt steady.tmp; do
        [ ! -e "$share/examples/soilcol/run/$f" ] || fail "$label: a run's $f was installed"
    done
}

# run_examples LABEL SCRIPT [PATH_PREFIX]: run in a fresh folder; the outputs land in it.
run_examples() {
    local label=$1 script=$2 path_prefix=${3:-} here
    here=$(mktemp -d "$work/run.XXXX")
    # The examples take longer than a step: the weather year alone is half a minute under the
    # sanitizers.
    if ! (cd "$here" && PATH="$path_prefix${path_prefix:+:}$PATH" \
            timeout "$((2 * limit))" "$script" >"$here/stdout.txt" 2>"$here/stderr.txt"); then
        fail "$label: run_examples.sh failed:"
        cat "$here/stderr.txt" >&2
        return
    fi
    local out=$here/hydro_examples
    [ -s "$out/soilcol/run/steady.txt" ] || fail "$label: no soilcol profile"
    [ -s "$out/soilcol/run/balance.txt" ] || fail "$label: no soilcol water balance"
    [ -s "$out/soilcol/run/progress.txt" ] || fail "$label: no soilcol progress lines"
    grep -q 'unmet evaporation' "$out/weather/run/balance.txt" 2>/dev/null ||
        fail "$label: no water balance of the weather year"
    cmp -s "$out/evapday/worked_run.out" "${script%/*}/evapday/worked_run.out" ||
        fail "$label: the worked evapday run differs"
    local points
    points=$(wc -l <"$out/grid/points.txt")
    [ "$points" -eq 40000 ] || fail "$label: $points grid points, expected 40000"
    # The picture scripts of the same tree drew beside the outputs (when gnuplot can).
    if command -v gnuplot >/dev/null 2>&1 && gnuplot -e "set terminal pngcairo" >/dev/null 2>&1; then
        for f in soilcol/run/profile.png soilcol/run/progress.png soilcol/run/balance.png \
                 evapday/evaporation.png grid/grid.png; do
            [ -s "$out/$f" ] || fail "$label: no picture $f"
        done
    fi
    [ ! -s "$here/stderr.txt" ] || { fail "$label: words on standard error:"; cat "$here/stderr.txt" >&2; }
}

prefix=$work/prefix
if ! timeout "$limit" "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    fail "cmake --install failed:"
    cat "$work/install.log" >&2
else
    check_tree "$prefix" "installed tree"
    run_examples "installed tree" "$prefix/share/$project/examples/run_examples.sh"
    # The programs somewhere else, found in PATH.
    mv "$prefix/bin" "$work/elsewhere"
    run_examples "programs in PATH" "$prefix/share/$project/examples/run_examples.sh" \
        "$work/elsewhere"
fi

if ! timeout "$limit" "$cpack" -G TGZ --config "$build/CPackConfig.cmake" -B "$work/package" \
        >"$work/cpack.log" 2>&1; then
    fail "cpack -G TGZ failed:"
    cat "$work/cpack.log" >&2
else
    tarball=$(ls "$work/package"/*.tar.gz 2>/dev/null | head -n 1)
    if [ -z "$tarball" ]; then
        fail "cpack wrote no .tar.gz"
    else
        mkdir -p "$work/unpacked"
        tar -xzf "$tarball" -C "$work/unpacked"
        top=$(ls -d "$work/unpacked"/*/ | head -n 1)
        check_tree "${top%/}" "package"
        run_examples "package" "${top%/}/share/$project/examples/run_examples.sh"
    fi
fi

finish "check(s)" "installed tree and package: programs, scripts and examples in place; the examples ran"
