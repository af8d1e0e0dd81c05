#!/usr/bin/env bash
# Runs soilsweep on small tables and checks what it leaves:
#   check_sweep.sh MODE SOURCE_DIR SOILCOL
# MODE: same-bytes (the runs of a sweep against the same runs made alone, with soilcol free and
# with --share-cores), summary (its records against the runs' files), resume (a stopped sweep
# and a changed table run only their missing rows), failing (failing rows and tables that
# cannot be used). Without GNU parallel each mode skips (exit 77), except under CI=true.
set -u

mode=${1:?mode}
source_dir=${2:?source dir}
soilcol=${3:?soilcol}
# The checks run soilcol from many folders.
soilcol=$(cd "$(dirname "$soilcol")" && pwd)/$(basename "$soilcol")
soilsweep=$source_dir/sweep/soilsweep
soilchain=$source_dir/sweep/soilchain
limit=240  # seconds for any one sweep; the tables here take a few

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

# moreutils has a parallel of its own, which takes other options.
if [ "$mode" != chain ] && [ "$mode" != chain-series ] && [ "$mode" != no-parallel ] && ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
    if [ "${CI:-}" = true ]; then
        echo "GNU parallel is not installed, but CI must run the sweeps: apt-get install -y parallel" >&2
        exit 1
    fi
    echo "GNU parallel is not installed (apt-get install parallel): sweep test skipped"
    exit 77
fi

# Under an emulator (the cross-built tests) soilcol is started through it.
soilcol=$(emulated "$soilcol")

outputs=(log.txt balance.txt steady.txt steady.tmp progress.txt)

# The sweeps' base: the shipped example's run without its observation file, whose heights lie
# above the short columns of the tables here.
mkdir -p "$work/plain_base"
cp -r "$source_dir/examples/soilcol/05_soil" "$source_dir/examples/soilcol/run" "$work/plain_base/"
rm -f "$work/plain_base/run/observation.txt"
base=$work/plain_base/run

# Short rows that differ in the run file and in the soil file; "unstable" is beyond the diffusive
# limit (its warning and the zigzag it leaves), "thin" has fewer than 1000 nodes and fewer than
# 10000 steps, at a spacing whose cell Peclet number is above 2 (one warning).
write_table() {
    cat >"$1" <<'EOF'
# a few short rows
name      dz     iz    dt    tmax   p
coarse    0.004  1000  4     20000  1.0
fine      0.001  2000  0.25  20000  2.0

thin      0.01   40    1     5000   1.0
unstable  0.002  2000  6     12000  1.0
EOF
}

# sweep LABEL ARGS...: soilsweep with a time limit; its status is left in $status.
sweep() {
    local label=$1
    shift
    timeout "$limit" "$soilsweep" --soilcol "$soilcol" --no-pictures --base "$base" "$@" \
        >"$work/sweep.out" 2>"$work/sweep.err"
    status=$?
    [ "$status" -ne 124 ] || fail "$label: soilsweep did not end within $limit s"
}

# first_values FILE: the first value of each line, as soilcol reads them.
first_values() { awk '{ print $1 }' "$1" | paste -sd ' ' -; }

# The runs of a sweep give the bytes the same runs give alone, and the parameter files hold the
# table's values in place of the base run's.
run_same_bytes() {
    local table=$work/table.txt
    write_table "$table"
    local share
    for share in "" --share-cores; do
        local out=$work/sweep${share:+_shared}
        sweep "sweep ${share:-(soilcol free)}" --jobs 3 $share "$table" "$out"
        [ "$status" -eq 0 ] || { fail "sweep $share: status $status"; cat "$work/sweep.err" >&2; }
        local name dz iz dt tmax p
        while read -r name dz iz dt tmax p; do
            local row=$out/$name
            [ "$(first_values "$row/run/parameter.txt")" = "$dz $iz $dt $tmax 1" ] ||
                fail "$name: run file holds $(first_values "$row/run/parameter.txt")"
            [ "$(first_values "$row/05_soil/parameter.txt")" = \
                "1.0E-8 0.05 0.40 0.10 1.0E-5 1.0E-6 1.0E-9 $p" ] ||
                fail "$name: soil file holds $(first_values "$row/05_soil/parameter.txt")"
            # The notes of the base run stay on their lines.
            grep -q ' dz *node spacing$' "$row/run/parameter.txt" || fail "$name: notes lost"
            local alone=$work/alone_$name
            mkdir -p "$alone/run" "$alone/05_soil"
            cp "$row/run/parameter.txt" "$alone/run/"
            cp "$row/05_soil/parameter.txt" "$alone/05_soil/"
            (cd "$alone/run" && "$soilcol" >progress.txt 2>stderr.txt) ||
                fail "$name: the run alone failed"
            local f
            for f in "${outputs[@]}" stderr.txt; do
                cmp -s "$alone/run/$f" "$row/run/$f" ||
                    fail "$name ${share:-(soilcol free)}: $f differs from the run made alone"
            done
            rm -rf "$alone"
        done < <(grep -v '^#' "$table" | grep -v '^name' | grep .)
    done
}

# summary.txt: one record per row in table order with the row's values, the status, the last
# distance and residual of its balance file, its warnings, a wall time, and the storage, inflow
# and drainage of that last record.
run_summary() {
    local table=$work/table.txt out=$work/out
    write_table "$table"
    sweep summary "$table" "$out"
    [ "$status" -eq 0 ] || { fail "summary sweep: status $status"; cat "$work/sweep.err" >&2; }
    local summary=$out/summary.txt
    [ "$(grep -c '^#' "$summary")" -eq 2 ] || fail "summary: not two header lines"
    local header
    header=$(sed -n 2p "$summary" | tr -s ' ')
    [ "$header" = "# name dz iz dt tmax p status steady_distance residual warnings seconds storage inflow drainage" ] ||
        fail "summary header: '$header'"
    local expected_names=(coarse fine thin unstable) expected_warnings=(0 0 1 2) n=0
    local name dz iz dt tmax p st distance residual warnings seconds storage inflow drainage
    while read -r name dz iz dt tmax p st distance residual warnings seconds storage inflow drainage; do
        local row=$out/$name
        [ "$name" = "${expected_names[$n]:-}" ] || fail "summary record $n names '$name'"
        local want
        want=$(awk -v n="$name" '$1 == n { print $2, $3, $4, $5, $6 }' "$table")
        [ "$dz $iz $dt $tmax $p" = "$want" ] || fail "$name: values '$dz $iz $dt $tmax $p', table '$want'"
        [ "$st" = 0 ] || fail "$name: status $st"
        want=$(awk '!/^#/ { d = $8; r = $7 } END { print d, r }' "$row/run/balance.txt")
        [ "$distance $residual" = "$want" ] ||
            fail "$name: distance and residual '$distance $residual', balance.txt '$want'"
        want=$(awk '!/^#/ { s = $5; i = $3; d = $4 } END { print s, i, d }' "$row/run/balance.txt")
        [ "$storage $inflow $drainage" = "$want" ] ||
            fail "$name: storage, inflow, drainage '$storage $inflow $drainage', balance.txt '$want'"
        [ "$warnings" = "${expected_warnings[$n]:-}" ] || fail "$name: $warnings warnings"
        [[ $seconds =~ ^[0-9]+\.[0-9]{3}$ ]] || fail "$name: wall time '$seconds'"
        n=$((n + 1))
    done < <(grep -v '^#' "$summary")
    [ "$n" -eq 4 ] || fail "summary: $n records for 4 rows"
    # The pictures' list names each run with the dz and dt of its log.
    grep -q '^thin 0.1000000000E-01 0.1000000000E+01 ' "$out/runs.txt" ||
        fail "runs.txt lacks the thin run: $(cat "$out/runs.txt")"
}

# job_names OUTPUT: the rows that the last sweep into OUTPUT ran, from GNU parallel's job log
# (written anew by each sweep that runs rows).
job_names() { awk 'NR > 1 { print $(NF - 4) }' "$1/joblog.txt" | sort | paste -sd ' ' -; }

# stop_sweep SIGNAL group|sweep SOILCOL TABLE OUTPUT: starts a sweep whose "long" row waits,
# sends SIGNAL to its process group or to the sweep alone once the long row runs, and
# checks that the sweep ends with 130 and leaves the long row without a result.
stop_sweep() {
    local signal=$1 target=$2 program=$3 table=$4 out=$5
    rm -f "$out/long/run/progress.txt"
    # Job control gives the sweep a process group of its own, with SIGINT not ignored (a
    # background job of a script ignores it), as a terminal's Ctrl-C finds it.
    set -m
    "$soilsweep" --soilcol "$program" --no-pictures --base "$base" "$table" "$out" \
        >"$work/stop.out" 2>"$work/stop.err" &
    local pid=$! waited=0
    set +m
    while [ ! -f "$out/long/run/progress.txt" ] && [ "$waited" -lt 1200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    # The row has started, so the sweep has handed its rows to GNU parallel and waits.
    sleep 0.2
    if [ "$target" = group ]; then kill "-$signal" -- "-$pid"; else kill "-$signal" "$pid"; fi
    local waited_for=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited_for" -lt 600 ]; do
        sleep 0.1
        waited_for=$((waited_for + 1))
    done
    kill -0 "$pid" 2>/dev/null && { fail "SIG$signal to the $target: the sweep goes on"; kill -KILL -- "-$pid"; }
    wait "$pid"
    status=$?
    local label="SIG$signal to the $target"
    [ "$status" -eq 130 ] || fail "$label: status $status, expected 130"
    grep -q 'row long did not finish' "$work/stop.err" || fail "$label: the row is not named"
    grep -q '^  long .* - ' "$out/summary.txt" || fail "$label: the row is not marked in the summary"
    [ ! -f "$out/long/result.txt" ] || fail "$label: the stopped row has a result"
}

# A sweep stopped as Ctrl-C stops it leaves the running rows unfinished; run again, it runs
# only those. A row whose values changed runs again; the others keep their files.
run_resume() {
    local table=$work/table.txt out=$work/out
    cat >"$table" <<'EOF'
name   iz    tmax
quick  40    100
long   400   20000
EOF
    # The long row waits, as a long run would, while the mark is there: the stop always finds
    # it running, however fast the machine.
    local mark=$work/long_waits held=$work/held_soilcol
    printf '#!/bin/sh\ncase $PWD in */long/run) [ -f %s ] && exec sleep 600 ;; esac\nexec %s "$@"\n' \
        "$mark" "$soilcol" >"$held"
    chmod +x "$held"
    touch "$mark"
    # Stopped as Ctrl-C stops it (SIGINT to the process group), then, run again, by SIGTERM to
    # the sweep alone (kill PID): each time the waiting row stays unfinished.
    stop_sweep INT group "$held" "$table" "$out"
    stop_sweep TERM sweep "$held" "$table" "$out"
    rm -f "$mark"
    sweep resume "$table" "$out"
    [ "$status" -eq 0 ] || { fail "resumed sweep: status $status"; cat "$work/sweep.err" >&2; }
    local ran
    ran=$(job_names "$out")
    [ "$ran" = long ] || fail "resumed sweep ran '$ran', expected only long"
    [ -f "$out/long/result.txt" ] || fail "the resumed sweep did not finish the long row"

    # Finished rows are kept; a changed row and a row without its result run again.
    local kept=$out/quick/run/steady.txt
    touch -d '2001-01-01' "$kept"
    cat >>"$table" <<'EOF'
extra  400   20000
EOF
    sed -i 's/^long   400   20000/long   400   30000/' "$table"
    sweep "changed table" "$table" "$out"
    [ "$status" -eq 0 ] || { fail "changed table: status $status"; cat "$work/sweep.err" >&2; }
    ran=$(job_names "$out")
    [ "$ran" = "extra long" ] || fail "changed table ran '$ran', expected 'extra long'"
    [ "$(date -r "$kept" +%Y)" = 2001 ] || fail "the finished row quick was run again"
    grep -Eq '^  long +400 +30000 +0 ' "$out/summary.txt" || fail "the changed row is not in the summary"

    touch -d '2001-01-01' "$out/joblog.txt"
    sweep "finished sweep" "$table" "$out"
    [ "$status" -eq 0 ] || fail "finished sweep: status $status"
    [ "$(date -r "$out/joblog.txt" +%Y)" = 2001 ] || fail "a finished sweep ran rows again"
    grep -q 'nothing to run' "$work/sweep.out" || fail "a finished sweep does not say so"
}

# Rows that fail are named on standard error and make the status 1; the other rows run. A table
# that cannot be used is refused with status 2 before anything runs.
run_failing() {
    local table=$work/table.txt out=$work/out
    cat >"$table" <<'EOF'
name       iz      tmax
good       40      100
half_node  40.5    100
no_node    -1      100
EOF
    sweep failing "$table" "$out"
    [ "$status" -eq 1 ] || fail "failing rows: status $status, expected 1"
    local name
    for name in half_node no_node; do
        grep -q "row $name failed: soilcol ended with status 134" "$work/sweep.err" ||
            fail "$name is not named on standard error: $(cat "$work/sweep.err")"
        grep -q "^  $name .*  134 " "$out/summary.txt" || fail "$name: not 134 in the summary"
        [ -s "$out/$name/run/stderr.txt" ] || fail "$name: soilcol's report not kept"
    done
    grep -q good "$work/sweep.err" && fail "the good row is named as failing"
    grep -q '^  good .*  0 ' "$out/summary.txt" || fail "good: not 0 in the summary"

    # Machines named for GNU parallel (":" is this one) take the rows; cores shared among other
    # machines' runs need the count of runs at once.
    printf 'name iz tmax\na 40 100\nb 40 200\n' >"$work/local.txt"
    sweep "-S :" -S : "$work/local.txt" "$work/local_out"
    [ "$status" -eq 0 ] || fail "sweep -S ':': status $status: $(cat "$work/sweep.err")"
    [ "$(awk -F '\t' 'NR > 1 { print $2 }' "$work/local_out/joblog.txt" | sort -u)" = ":" ] ||
        fail "sweep -S ':' did not run its rows on ':'"
    sweep "shared cores on machines" --share-cores -S : "$work/local.txt" "$work/local_out2"
    [ "$status" -eq 2 ] || fail "--share-cores -S without --jobs: status $status, expected 2"

    # A spreadsheet's CSV: commas between the columns, CRLF line ends.
    printf 'name,iz,tmax\r\nc,40,100\r\n' >"$work/sheet.csv"
    sweep "CSV table" "$work/sheet.csv" "$work/sheet_out"
    [ "$status" -eq 0 ] || fail "CSV table: status $status: $(cat "$work/sweep.err")"
    [ "$(first_values "$work/sheet_out/c/run/parameter.txt")" = "0.001 40 0.25 100 1" ] ||
        fail "CSV table: run file holds $(first_values "$work/sheet_out/c/run/parameter.txt")"

    # Both tools answer --help with their usage and refuse an unknown option.
    local tool
    for tool in "$soilsweep" "$soilchain"; do
        "$tool" --help >"$work/help.txt" 2>&1 || fail "${tool##*/} --help: status $?"
        grep -q "^usage: ${tool##*/} " "$work/help.txt" || fail "${tool##*/} --help gives no usage"
        "$tool" --no-such-option x y >/dev/null 2>&1
        [ "$?" -eq 2 ] || fail "${tool##*/} takes an unknown option"
    done

    # table text | what the refusal must say
    local cases=(
        "nom iz|the first column of the header must be \"name\""
        "name iz depth|\"depth\" is none of"
        "name iz iz|\"iz\" named twice"
        "name iz\na 40\na 41|the run name \"a\" comes twice"
        "name iz\na 40 7|3 values for 2 columns"
        "name iz\n../up 40|the run name \"../up\" is not made of"
        "# only a comment|holds no header line"
        "name iz|holds no row to run"
    )
    local row text expected n=0
    for row in "${cases[@]}"; do
        text=${row%%|*}
        expected=${row#*|}
        n=$((n + 1))
        printf "$text\n" >"$work/bad_$n.txt"
        sweep "bad table $n" "$work/bad_$n.txt" "$work/bad_out_$n"
        [ "$status" -eq 2 ] || fail "bad table '$text': status $status, expected 2"
        grep -qF "$expected" "$work/sweep.err" ||
            fail "bad table '$text' says: $(cat "$work/sweep.err")"
        [ -z "$(ls -A "$work/bad_out_$n" 2>/dev/null)" ] || fail "bad table '$text': rows were laid"
    done
}

# run_folder DIR IZ TMAX CNT: the shipped example's folders with a shorter column and run.
run_folder() {
    mkdir -p "$1"
    cp -r "$source_dir/examples/soilcol/05_soil" "$source_dir/examples/soilcol/run" "$1/"
    # The example's observed heights lie above a column this short.
    rm -f "$1/run/observation.txt"
    awk -v iz="$2" -v tmax="$3" -v cnt="$4" '
        NR == 2 { sub(/^[^ ]+/, iz) } NR == 4 { sub(/^[^ ]+/, tmax) } NR == 5 { sub(/^[^ ]+/, cnt) }
        { print }' "$source_dir/examples/soilcol/run/parameter.txt" >"$1/run/parameter.txt"
}

# last_record FILE: the last record of a balance file.
last_record() { awk '!/^#/ { r = $0 } END { print r }' "$1"; }

run_chain() {
    # Two runs of 30000 steps as a chain against one run of 60000: the chain's last record
    # counts from the first run's start, and agrees with the long run but for what the profile
    # file's ten decimals carry from one run to the next.
    run_folder "$work/chain" 400 30000 1
    run_folder "$work/long" 400 60000 1
    (cd "$work/long/run" && "$soilcol" >/dev/null) || fail "the long run failed"
    timeout "$limit" "$soilchain" --soilcol "$soilcol" --runs 2 --no-pictures "$work/chain/run" \
        >"$work/chain.out" 2>&1 || { fail "soilchain --runs 2 failed"; cat "$work/chain.out" >&2; }
    local chain=$work/chain/run/chain
    set -- $(last_record "$chain/balance.txt")
    local -a got=("$@")
    set -- $(last_record "$work/long/run/balance.txt")
    local -a want=("$@")
    [ "${got[0]} ${got[1]}" = "${want[0]} ${want[1]}" ] ||
        fail "chain ends at step and time ${got[0]} ${got[1]}, the long run at ${want[0]} ${want[1]}"
    # column | label | largest relative difference from the long run
    local columns=("3|inflow|1e-12" "4|drainage|1e-8" "5|storage|1e-8" "6|storage change|1e-8")
    local row column label bound
    for row in "${columns[@]}"; do
        IFS='|' read -r column label bound <<<"$row"
        awk -v a="${got[$((column - 1))]}" -v b="${want[$((column - 1))]}" -v bound="$bound" \
            'BEGIN { d = a - b; if (d < 0) d = -d; m = b < 0 ? -b : b; exit !(d <= bound * m) }' ||
            fail "chain $label ${got[$((column - 1))]}, long run ${want[$((column - 1))]}"
    done
    awk -v r="${got[6]}" 'BEGIN { exit !(r ~ /E/ && (r < 0 ? -r : r) < 1e-12) }' ||
        fail "chain residual ${got[6]} is not small"
    [ "$(grep -vc '^#' "$chain/runs.txt")" -eq 2 ] || fail "runs.txt does not list two runs"
    grep -Eq '^ +2 +2 +30000 +0\.7500000000E\+04 +0\.1500000000E\+05 ' "$chain/runs.txt" ||
        fail "runs.txt: run 2 not from 7500 to 15000: $(cat "$chain/runs.txt")"
    [ "$(awk 'NR == 5 { print $1 }' "$work/chain/run/parameter.txt")" = 2 ] ||
        fail "the run file was not set to go on from steady.tmp"

    # Runs made by hand and added: a start-mode-1 run begins the chain anew, a run added twice
    # counts once.
    local hand=$work/hand/run
    run_folder "$work/hand" 100 20000 1
    (cd "$hand" && "$soilcol" >/dev/null && "$soilchain" --add --no-pictures . >/dev/null) ||
        fail "first run by hand"
    sed -i '5s/^1/2/' "$hand/parameter.txt"
    (cd "$hand" && "$soilcol" >/dev/null && "$soilchain" --add --no-pictures . >/dev/null) ||
        fail "second run by hand"
    "$soilchain" --add --no-pictures "$hand" >"$work/again.out" 2>&1
    grep -q 'already run 002' "$work/again.out" || fail "a run added twice: $(cat "$work/again.out")"
    [ "$(grep -vc '^#' "$hand/chain/runs.txt")" -eq 2 ] || fail "hand chain: not two runs"
    [ "$(last_record "$hand/chain/balance.txt" | awk '{ print $1 }')" = 40000 ] ||
        fail "hand chain does not end at step 40000"
    # A continued run whose steady.tmp came from another run is added, with a warning.
    cp "$work/long/run/steady.tmp" "$hand/"
    (cd "$hand" && "$soilcol" >/dev/null && "$soilchain" --add --no-pictures . >/dev/null \
        2>"$work/elsewhere.err") || fail "third run by hand"
    grep -q 'does not start with the storage that run 002 ended with' "$work/elsewhere.err" ||
        fail "a run from another profile is not warned about: $(cat "$work/elsewhere.err")"
    sed -i '5s/^2/1/' "$hand/parameter.txt"
    (cd "$hand" && "$soilcol" >/dev/null && "$soilchain" --add --no-pictures . >/dev/null) ||
        fail "new start by hand"
    [ "$(grep -vc '^#' "$hand/chain/runs.txt")" -eq 1 ] && [ ! -d "$hand/chain/002" ] ||
        fail "a run in start mode 1 did not begin the chain anew"

    # A tolerance reached stops the runs; a failing run ends with its status, the chain kept.
    run_folder "$work/tol" 100 10000 1
    "$soilchain" --soilcol "$soilcol" --runs 4 --tol 1e9 --no-pictures "$work/tol/run" \
        >"$work/tol.out" 2>&1 || fail "soilchain --tol failed"
    grep -q 'steady within 1e9 after 1 runs' "$work/tol.out" || fail "no stop at the tolerance"
    [ "$(grep -vc '^#' "$work/tol/run/chain/runs.txt")" -eq 1 ] || fail "tolerance: not one run"
    cp "$work/tol/run/chain/balance.txt" "$work/kept_balance.txt"
    sed -i '2s/^[^ ]*/-1/' "$work/tol/run/parameter.txt"
    "$soilchain" --soilcol "$soilcol" --no-pictures "$work/tol/run" >"$work/fail.out" 2>&1
    status=$?
    [ "$status" -eq 134 ] || fail "a failing run: soilchain status $status, expected 134"
    cmp -s "$work/kept_balance.txt" "$work/tol/run/chain/balance.txt" ||
        fail "a failing run changed the chain"
}

run_chain_series() {
    # Two runs of 4000 steps under a top-flux series of a storm that runs off and evaporation
    # the top cannot give, each run from time 0 of it, against one run of 8000 steps under the
    # series twice over: the chain's balance keeps the runoff and the unmet evaporation, added
    # up across the runs, and its residual closes with them.
    run_folder "$work/series" 100 4000 1
    run_folder "$work/series_long" 100 8000 1
    printf '0 5.0e-05\n200 -2.0e-05\n' >"$work/series/run/topflux.txt"
    printf '0 5.0e-05\n200 -2.0e-05\n1000 5.0e-05\n1200 -2.0e-05\n' \
        >"$work/series_long/run/topflux.txt"
    (cd "$work/series_long/run" && "$soilcol" >/dev/null) || fail "the long series run failed"
    timeout "$limit" "$soilchain" --soilcol "$soilcol" --runs 2 --no-pictures \
        "$work/series/run" >"$work/series.out" 2>&1 ||
        { fail "soilchain --runs 2 under a series failed"; cat "$work/series.out" >&2; }
    local chain=$work/series/run/chain/balance.txt
    [ "$(sed -n 2p "$chain")" = "$(head -n 1 "$work/series_long/run/balance.txt")" ] ||
        fail "the chain's names line under a series: $(sed -n 2p "$chain")"
    [ "$(sed -n 3p "$chain")" = "$(sed -n 2p "$work/series_long/run/balance.txt")" ] ||
        fail "the chain's units line under a series: $(sed -n 3p "$chain")"
    set -- $(last_record "$chain")
    local -a got=("$@")
    set -- $(last_record "$work/series_long/run/balance.txt")
    local -a want=("$@")
    [ "${#got[@]}" -eq 10 ] || fail "the chain's last record has ${#got[@]} fields, not 10"
    # column | label | largest relative difference from the long run
    local columns=("3|inflow|1e-12" "4|drainage|1e-8" "5|storage|1e-8" "9|runoff|1e-8"
                   "10|unmet evaporation|1e-8")
    local row column label bound
    for row in "${columns[@]}"; do
        IFS='|' read -r column label bound <<<"$row"
        awk -v a="${got[$((column - 1))]}" -v b="${want[$((column - 1))]}" -v bound="$bound" \
            'BEGIN { d = a - b; if (d < 0) d = -d; m = b < 0 ? -b : b
                     exit !(a ~ /E/ && m > 0 && d <= bound * m) }' ||
            fail "chain $label ${got[$((column - 1))]}, long run ${want[$((column - 1))]}"
    done
    # The residual is small, and is what the columns give: storage change - (inflow - runoff
    # + unmet evaporation - drainage), to the ten digits they are written with.
    awk -v i="${got[2]}" -v d="${got[3]}" -v c="${got[5]}" -v r="${got[6]}" -v ro="${got[8]}" \
        -v u="${got[9]}" 'BEGIN { e = c - (i - ro + u - d) - r; if (e < 0) e = -e
                                  exit !(r ~ /E/ && (r < 0 ? -r : r) < 1e-12 && e < 1e-11) }' ||
        fail "the chain's residual ${got[6]} does not close with its columns ${got[*]}"
}

# Where GNU parallel is missing, soilsweep refuses with the install hint, and the examples skip
# the sweep with the same hint and run the rest.
run_without_parallel() {
    local path=$work/path
    mkdir -p "$path"
    local dir f
    for dir in /usr/local/bin /usr/bin /bin; do
        for f in "$dir"/*; do
            [ "${f##*/}" = parallel ] || [ -e "$path/${f##*/}" ] || ln -s "$f" "$path/"
        done
    done
    printf 'name iz\na 40\n' >"$work/table.txt"
    PATH=$path "$soilsweep" --soilcol "$soilcol" "$work/table.txt" "$work/out" \
        >"$work/sweep.out" 2>"$work/sweep.err"
    status=$?
    [ "$status" -eq 2 ] || fail "soilsweep without parallel: status $status, expected 2"
    grep -q 'apt-get install parallel' "$work/sweep.err" ||
        fail "soilsweep without parallel gives no install hint: $(cat "$work/sweep.err")"
    [ ! -e "$work/out" ] || fail "soilsweep without parallel made its output folder"
    # The examples start the programs from a shell, which cannot start them under an emulator.
    [ -z "${HYDRO_TEST_EMULATOR:-}" ] || return 0
    local build
    build=$(cd "$(dirname "$soilcol")/.." && pwd)
    PATH=$path "$source_dir/examples/run_examples.sh" "$build" "$work/examples" \
        >"$work/examples.out" 2>"$work/examples.err"
    status=$?
    [ "$status" -eq 0 ] || fail "the examples without parallel: status $status: $(cat "$work/examples.err")"
    grep -q 'sweep: *not run: GNU parallel is not installed.*apt-get install parallel' \
        "$work/examples.out" || fail "the examples do not give the install hint for the sweep"
    [ ! -e "$work/examples/sweep" ] || fail "the examples made a sweep folder without parallel"
}

case $mode in
    no-parallel) run_without_parallel ;;
    chain) run_chain ;;
    chain-series) run_chain_series ;;
    same-bytes) run_same_bytes ;;
    summary) run_summary ;;
    resume) run_resume ;;
    failing) run_failing ;;
    *)
        echo "unknown mode: $mode" >&2
        exit 2
        ;;
esac

finish "sweep check(s)" "all sweep checks passed ($mode)"
