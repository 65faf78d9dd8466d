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
cd "$FAKE_REMOTE/$host" && HOME="$FAKE_REMOTE/$host" exec sh -c "$*"
