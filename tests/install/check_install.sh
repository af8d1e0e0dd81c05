#!/usr/bin/env bash
# Installs the build into a temporary prefix and packs it with cpack, then checks what each
# holds and runs the examples from them: from the installed tree with the programs beside it,
# with the programs only in PATH, and from the unpacked package.
#   check_install.sh CMAKE CPACK BUILD_DIR PROJECT VERSION_FILE
set -u

cmake=${1:?cmake} cpack=${2:?cpack} build=${3:?build dir} project=${4:?project}
version_file=${5:?version file}
version=$(head -n 1 "$version_file")
programs=(soilcol evapday tenthgrid gridxyz)
# Every program and tool has a page: the build's pages name what bin/ must hold.
pages=()
for page in "$build"/man/*.1.gz; do
    [ -e "$page" ] && pages+=("$(basename "$page" .1.gz)")
done
limit=120  # seconds for any one step; the examples take a few

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

# check_tree PREFIX LABEL: the programs and tools in bin/, their pages in share/man/man1/, the
# scripts, examples and the build's version in share/PROJECT/, the README, changelog and
# copyright in share/doc/PROJECT/.
check_tree() {
    local prefix=$1 label=$2 share=$1/share/$project doc=$1/share/doc/$project
    for p in "${programs[@]}"; do
        if [ ! -x "$prefix/bin/$p" ]; then
            fail "$label: bin/$p missing or not executable"
            continue
        fi
        local answer
        answer=$(cd "$work" && timeout "$limit" "$prefix/bin/$p" --version)
        [ "$answer" = "$p ($project) $version" ] || fail "$label: $p --version said '$answer'"
    done
    if [ ! -x "$prefix/bin/hydro-csv" ]; then
        fail "$label: bin/hydro-csv missing or not executable"
    else
        local csv_answer
        csv_answer=$(cd "$work" && env -u PYTHONPATH timeout "$limit" "$prefix/bin/hydro-csv" --version)
        [ "$csv_answer" = "hydro-csv ($project) $version" ] ||
            fail "$label: hydro-csv --version said '$csv_answer'"
    fi
    [ -s "$prefix/lib/python3/dist-packages/hydro_reader/__init__.py" ] ||
        fail "$label: lib/python3/dist-packages/hydro_reader missing"
    [ "${#pages[@]}" -gt "${#programs[@]}" ] || fail "the build made pages only of: ${pages[*]}"
    # Every program and tool has a page, and answers --version with the build's version.
    for p in "${pages[@]}"; do
        [ -x "$prefix/bin/$p" ] || fail "$label: bin/$p missing or not executable"
        local tool_answer
        tool_answer=$(cd "$work" && env -u PYTHONPATH timeout "$limit" "$prefix/bin/$p" --version)
        [ "$tool_answer" = "$p ($project) $version" ] ||
            fail "$label: $p --version said '$tool_answer'"
        cmp -s "$prefix/share/man/man1/$p.1.gz" "$build/man/$p.1.gz" ||
            fail "$label: share/man/man1/$p.1.gz is not the build's page"
    done
    cmp -s "$share/hydro_version.txt" "$version_file" ||
        fail "$label: share/$project/hydro_version.txt is not the build's version"
    for f in README.md changelog.gz copyright; do
        [ -s "$doc/$f" ] || fail "$label: share/doc/$project/$f missing"
    done
    if [ -s "$doc/changelog.gz" ] && command -v dpkg-parsechangelog >/dev/null 2>&1; then
        local logged
        gzip -dc "$doc/changelog.gz" >"$work/changelog"
        logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
        [ "$logged" = "$version" ] || fail "$label: the changelog's version is '$logged'"
    fi
    grep -q '^License: .*' "$doc/copyright" && grep -qi 'no licence is given' "$doc/copyright" ||
        fail "$label: the copyright file does not say that no licence is given"
    [ -x "$prefix/bin/hydro-topflux" ] || fail "$label: bin/hydro-topflux missing or not executable"
    for f in plot/draw_examples.sh examples/run_examples.sh; do
        [ -x "$share/$f" ] || fail "$label: share/$project/$f missing or not executable"
    done
    for f in plot/profile.gp plot/progress.gp plot/balance.gp plot/evaporation.gp plot/grid.gp \
             plot/observations.gp plot/topflux.gp plot/balance_columns.gp plot/series_bars.gp \
             examples/soilcol/05_soil/parameter.txt examples/soilcol/run/parameter.txt \
             examples/soilcol/run/observation.txt \
             examples/evapday/worked_run.txt examples/evapday/worked_run.out \
             examples/evapday/season.txt examples/grid/tenths.txt \
             examples/weather/rain.txt examples/weather/run/topflux.txt; do
        [ -s "$share/$f" ] || fail "$label: share/$project/$f missing"
    done
    for f in log.txt balance.txt steady.txt steady.tmp observations.csv; do
        [ ! -e "$share/examples/soilcol/run/$f" ] || fail "$label: a run's $f was installed"
    done
}

# run_examples LABEL SCRIPT [PATH_PREFIX]: run in a fresh folder; the outputs land in it, the
# soilcol run folder in last_run.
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
    last_run=$out/soilcol/run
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
                 evapday/evaporation.png grid/grid.png weather/run/balance.png \
                 weather/run/observations.png weather/run/topflux.png; do
            [ -s "$out/$f" ] || fail "$label: no picture $f"
        done
    fi
    [ ! -s "$here/stderr.txt" ] || { fail "$label: words on standard error:"; cat "$here/stderr.txt" >&2; }
}

# csv_of_run LABEL PREFIX RUN_DIR: the tree's hydro-csv, with its package found from bin/ alone
# (no PYTHONPATH, started from another folder), writes the run's files as CSV.
csv_of_run() {
    local label=$1 prefix=$2 run_dir=$3 out
    if ! /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1; then
        [ "${CI:-}" = true ] && fail "$label: CI must run hydro-csv, but pandas is missing"
        return
    fi
    out=$(mktemp -d "$work/csv.XXXX")
    if ! (cd "$work" && env -u PYTHONPATH timeout "$limit" "$prefix/bin/hydro-csv" "$run_dir" \
            "$out/csv" >"$out/stdout.txt" 2>"$out/stderr.txt"); then
        fail "$label: hydro-csv failed:"
        cat "$out/stderr.txt" >&2
        return
    fi
    local f
    for f in log.csv log_parameters.csv balance.csv steady.csv steady_tmp.csv; do
        [ -s "$out/csv/$f" ] || fail "$label: hydro-csv wrote no $f"
    done
    head -n 1 "$out/csv/balance.csv" | grep -q '^step\[-\],time\[T\],' ||
        fail "$label: balance.csv has no header of names and units"
}

prefix=$work/prefix
if ! timeout "$limit" "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    fail "cmake --install failed:"
    cat "$work/install.log" >&2
else
    check_tree "$prefix" "installed tree"
    run_examples "installed tree" "$prefix/share/$project/examples/run_examples.sh"
    csv_of_run "installed tree" "$prefix" "$last_run"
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
    tarball=$work/package/$project-$version-Linux.tar.gz
    if [ ! -s "$tarball" ]; then
        fail "cpack wrote no $tarball: $(ls "$work/package")"
    else
        mkdir -p "$work/unpacked"
        tar -xzf "$tarball" -C "$work/unpacked"
        top=$(ls -d "$work/unpacked"/*/ | head -n 1)
        check_tree "${top%/}" "package"
        run_examples "package" "${top%/}/share/$project/examples/run_examples.sh"
        csv_of_run "package" "${top%/}" "$last_run"
    fi
fi

finish "check(s)" "installed tree and package: programs, scripts and examples in place; the examples ran"
