#!/bin/sh
# For batch_parallel.sh.
# Stands in for ssh: "fakessh [OPTION]... HOST [--] COMMAND..." runs COMMAND
# with sh, as a remote login shell would, in HOST's own home folder.
while [ $# -gt 0 ]; do
  case "$1" in
    -[bcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
host=$1; shift
[ "${1:-}" = "--" ] && shift
mkdir -p "$FAKE_REMOTE/$host"
# A login sets SHELL, which parallel's remote worker runs the job with; a
# caller without one (a CI runner, say) must not make every job fail.
cd "$FAKE_REMOTE/$host" && HOME="$FAKE_REMOTE/$host" SHELL=/bin/sh exec sh -c "$*"
