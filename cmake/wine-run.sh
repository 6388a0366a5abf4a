#!/bin/sh
# wine-run.sh WINE PROGRAM [ARGS...]
# Runs a Windows test program under Wine.
#
# Under load, Wine 8 itself now and then dies of SIGSEGV while it tears a
# process down after the program has ended (a Wine thread takes a signal as
# the process terminates; the program's own output is complete by then). A
# fault in the Windows program never ends that way: Wine turns it into a
# Windows exception, and the exit status is the exception code's low byte.
# So a run killed by SIGSEGV (status 139) is Wine's crash, not the test's
# verdict: the run is repeated, at most twice, and that is said on stderr.
wine=$1
shift
attempt=1
while :; do
    "$wine" "$@"
    status=$?
    if [ "$status" -ne 139 ] || [ "$attempt" -ge 3 ]; then
        exit "$status"
    fi
    echo "wine-run.sh: Wine itself crashed (SIGSEGV) running $1; running it again" >&2
    attempt=$((attempt + 1))
done
