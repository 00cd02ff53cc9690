#!/bin/sh
# pakshow-socket.sh <port> <temporary directory>
# The door connects back to the BBS's port on this machine (ENiGMA½ io: socket).
[ -n "$2" ] || { echo "usage: $0 <port> <temporary directory>" >&2; exit 2; }
case $2 in /*) temp=$2 ;; *) temp=$PWD/$2 ;; esac
mkdir -p "$temp" && cd "$(dirname "$0")" || exit 1
FOSSIL_COM1="tcp:127.0.0.1:$1" exec ./pakshow 1 38400 "$temp"
