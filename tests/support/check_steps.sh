# Shared by the shell checks: a temporary work folder removed at exit, fail() that counts a
# failed check and goes on, and finish() that ends with the count. Sourced, not run.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# finish WHAT PASSED_LINE: status 1 with the count of failed checks, else the line and status 0.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures $1 failed" >&2
        exit 1
    fi
    echo "$2"
    exit 0
}
