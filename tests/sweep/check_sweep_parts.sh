#!/usr/bin/env bash
# Checks the parts of soilsweep and soilchain that a whole sweep does not pin down, with small
# stand-ins for soilcol, so no GNU parallel is needed:
#   check_sweep_parts.sh MODE SOURCE_DIR
# MODE: shares (the processors --share-cores gives each job slot: apart from each other and all
# of the mask together), stopped-row (a row stopped by a signal leaves no result.txt and so runs
# again; a failed row is finished), chain-jump (the storage step at a continuation counts with
# its sign in the chain's storage change and residual), chain-new (a run in start mode 3 begins
# a new chain), chain-distance (a steady distance written without its E never stops --tol).
set -u

mode=${1:?mode}
source_dir=${2:?source dir}
soilsweep=$source_dir/sweep/soilsweep
soilchain=$source_dir/sweep/soilchain

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

# A taskset list ("0-3,8,10-11") one processor per line.
expand_list() {
    awk -F, '{
        for (i = 1; i <= NF; i++) {
            if (split($i, r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) print c }
            else print $i + 0
        }
    }' <<<"$1"
}

# stand_in NAME BODY: a program in the work folder that runs the shell text BODY.
stand_in() {
    printf '#!/bin/sh\n%s\n' "$2" >"$work/$1"
    chmod +x "$work/$1"
}

# run_row OUTPUT NAME SLOT SLOTS SHARE PROGRAM, in a fresh row folder; the row runner's status.
# The row runner takes OUTPUT NAME PROGRAM SLOT SLOTS SHARE.
run_row() {
    rm -rf "${1:?}/$2"
    mkdir -p "$1/$2/run" "$1/$2/05_soil"
    "$soilsweep" --run-row "$1" "$2" "$6" "$3" "$4" "$5" >/dev/null 2>&1
}

run_shares() {
    stand_in affinity "awk '/^Cpus_allowed_list/ { print \$2 }' /proc/self/status"
    local allowed
    allowed=$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)
    local -a cpus
    mapfile -t cpus < <(expand_list "$allowed")
    local masks=("$allowed")
    # Every other processor: a mask whose processors are not neighbours.
    if [ "${#cpus[@]}" -ge 4 ]; then
        local scattered="" i
        for ((i = 0; i < ${#cpus[@]}; i += 2)); do scattered="$scattered${scattered:+,}${cpus[i]}"; done
        masks+=("$scattered")
    fi
    local mask slots slot
    for mask in "${masks[@]}"; do
        local -a in_mask
        mapfile -t in_mask < <(expand_list "$mask")
        local n=${#in_mask[@]}
        for slots in 1 2 3 $((n - 1)) "$n"; do
            [ "$slots" -ge 1 ] && [ "$slots" -le "$n" ] || continue
            local given=""
            for ((slot = 1; slot <= slots; slot++)); do
                mkdir -p "$work/out/row/run" "$work/out/row/05_soil"
                taskset -c "$mask" "$soilsweep" --run-row "$work/out" row "$work/affinity" \
                    "$slot" "$slots" 1 >/dev/null 2>&1 || true
                local share
                share=$(cat "$work/out/row/run/progress.txt" 2>/dev/null)
                [ -n "$share" ] || fail "mask $mask, slot $slot of $slots: no share given"
                given="$given$(expand_list "$share")"$'\n'
            done
            local twice all
            twice=$(sed '/^$/d' <<<"$given" | sort -n | uniq -d | tr '\n' ' ')
            all=$(sed '/^$/d' <<<"$given" | sort -n | uniq | tr '\n' ' ')
            [ -z "$twice" ] || fail "mask $mask, $slots slots: processors given twice: $twice"
            [ "$all" = "$(printf '%s\n' "${in_mask[@]}" | sort -n | tr '\n' ' ')" ] ||
                fail "mask $mask, $slots slots: the shares cover $all, not the mask"
        done
    done
}

run_stopped_row() {
    # A run stopped by a signal sent to the row runner (as GNU parallel sends it).
    # It answers the row runner's --version at once, as soilcol does.
    stand_in sleeper '[ "$1" = --version ] && exit 0; : >started; exec sleep 60'
    rm -rf "$work/out/row"
    mkdir -p "$work/out/row/run" "$work/out/row/05_soil"
    "$soilsweep" --run-row "$work/out" row "$work/sleeper" 1 1 0 >/dev/null 2>&1 &
    local runner=$! waited=0
    while [ ! -f "$work/out/row/run/started" ] && [ "$waited" -lt 200 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    [ -f "$work/out/row/run/started" ] || fail "the stand-in did not start"
    kill -TERM "$runner"
    wait "$runner"
    local status=$?
    [ "$status" -ne 0 ] || fail "a row stopped by SIGTERM ended with status 0"
    [ ! -e "$work/out/row/result.txt" ] || fail "a row stopped by SIGTERM has a result.txt"

    # soilcol itself stopped by SIGINT or SIGTERM ends with status 1: not finished either.
    stand_in interrupted 'exit 1'
    run_row "$work/out" row 1 1 0 "$work/interrupted"
    [ ! -e "$work/out/row/result.txt" ] || fail "a row whose soilcol was stopped has a result.txt"

    # A failed run has finished: its row is not run again.
    stand_in refused 'echo "soilcol: refused: iz = -1" >&2; exit 134'
    run_row "$work/out" row 1 1 0 "$work/refused"
    [ "$(head -n 1 "$work/out/row/result.txt" 2>/dev/null | cut -d' ' -f1,2)" = "134 0" ] ||
        fail "a failed row's result.txt: $(cat "$work/out/row/result.txt" 2>/dev/null)"
}

# write_run DIR CNT BALANCE_RECORDS: a run folder that holds the log and balance of a run made
# in start mode CNT (the log's header line of cnt is all soilchain reads of it).
write_run() {
    mkdir -p "$1"
    printf '0.001\n10\n0.25\n10\n%d\n' "$2" >"$1/parameter.txt"
    printf '# cnt    = %7d\n' "$2" >"$1/log.txt"
    {
        printf '#     step time inflow drainage storage change residual distance\n'
        printf '#        - T L L L L L -\n'
        printf '%s\n' "$3"
    } >"$1/balance.txt"
}

# add_run DIR: soilchain --add, which must succeed.
add_run() {
    "$soilchain" --add --no-pictures "$1" >/dev/null 2>&1 || fail "soilchain --add $1 failed"
}

# The storage change and residual (columns 6 and 7) of record N of the chain's balance.
chain_field() { awk -v n="$2" -v f="$3" '!/^#/ && ++k == n { print $f }' "$1/chain/balance.txt"; }

run_chain_jump() {
    local jump_sign
    for jump_sign in up down; do
        local dir=$work/chain_$jump_sign
        local start2=0.5010000200E+00 jump=2.0e-8
        [ "$jump_sign" = down ] && start2=0.5009999800E+00 jump=-2.0e-8
        write_run "$dir" 1 "         0  0.0000000000E+00  0.0000000000E+00  0.0000000000E+00  0.5000000000E+00  0.0000000000E+00  0.0000000000E+00  0.1000000000E+01
        10  0.1000000000E+01  0.1000000000E-02  0.0000000000E+00  0.5010000000E+00  0.1000000000E-02  0.1000000000E-14  0.5000000000E+00"
        add_run "$dir"
        write_run "$dir" 2 "         0  0.0000000000E+00  0.0000000000E+00  0.0000000000E+00  $start2  0.0000000000E+00  0.0000000000E+00  0.5000000000E+00"
        add_run "$dir"
        # Record 3 is the continued run's start: the first run's totals and the jump.
        local change residual
        change=$(chain_field "$dir" 3 6)
        residual=$(chain_field "$dir" 3 7)
        awk -v c="$change" -v r="$residual" -v j="$jump" 'BEGIN {
                want_c = 0.001 + j; want_r = 1e-15 + j
                exit !(c ~ /E/ && r ~ /E/ &&
                       (c - want_c) ^ 2 < (1e-3 * j) ^ 2 && (r - want_r) ^ 2 < (1e-3 * j) ^ 2)
            }' || fail "storage step $jump: the chain's change $change and residual $residual"
    done
}

run_chain_new() {
    local dir=$work/chain_new
    local record="         0  0.0000000000E+00  0.0000000000E+00  0.0000000000E+00  0.5000000000E+00  0.0000000000E+00  0.0000000000E+00  0.1000000000E+01"
    write_run "$dir" 1 "$record"
    add_run "$dir"
    write_run "$dir" 2 "${record/0.1000000000E+01/0.9000000000E+00}"
    add_run "$dir"
    [ -d "$dir/chain/002" ] || fail "the continued run is not run 2 of the chain"
    write_run "$dir" 3 "${record/0.1000000000E+01/0.8000000000E+00}"
    add_run "$dir"
    [ ! -d "$dir/chain/002" ] || fail "a run in start mode 3 did not begin a new chain"
    local listed
    listed=$(grep -vc '^#' "$dir/chain/runs.txt")
    [ "$listed" = 1 ] || fail "the new chain lists $listed runs"
    [ "$(awk '!/^#/ { print $2 }' "$dir/chain/runs.txt")" = 3 ] ||
        fail "the new chain's run is not the run in start mode 3"
}

run_chain_distance() {
    local distance
    for distance in 0.1000000000-100 0.1000000000E-99; do
        local dir=$work/distance_$distance
        mkdir -p "$dir"
        printf '0.001\n10\n0.25\n10\n1\n' >"$dir/parameter.txt"
        # Writes the run's log and a balance whose steady distance is $distance; each run makes
        # one step more than the one before, so that no run is taken for its predecessor.
        stand_in fake_soilcol "cnt=\$(sed -n 5p parameter.txt)
n=\$((\$(cat made 2>/dev/null || echo 0) + 1)); echo \$n >made
printf '# cnt    = %7d\\n' \"\$cnt\" >log.txt
printf '#\\n#\\n%10d  0.0000000000E+00  0.0000000000E+00  0.0000000000E+00  0.5000000000E+00  0.0000000000E+00  0.0000000000E+00  $distance\\n' \$n >balance.txt"
        "$soilchain" --runs 3 --tol 0.5 --no-pictures --soilcol "$work/fake_soilcol" "$dir" \
            >"$work/chain_out" 2>&1 || fail "soilchain --runs with distance $distance failed"
        local runs
        runs=$(ls -d "$dir"/chain/[0-9][0-9][0-9] 2>/dev/null | wc -l)
        case $distance in
            *E*) [ "$runs" = 1 ] || fail "a distance of $distance below --tol did not stop the chain ($runs runs)" ;;
            *) [ "$runs" = 3 ] || fail "a distance written without its E, $distance, stopped the chain after $runs runs" ;;
        esac
    done
}

case $mode in
    shares) run_shares ;;
    stopped-row) run_stopped_row ;;
    chain-jump) run_chain_jump ;;
    chain-new) run_chain_new ;;
    chain-distance) run_chain_distance ;;
    *)
        echo "unknown mode: $mode" >&2
        exit 2
        ;;
esac

finish "sweep part check(s)" "all sweep part checks passed ($mode)"
