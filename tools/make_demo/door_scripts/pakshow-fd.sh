#!/bin/sh
# pakshow-fd.sh <socket descriptor> <temporary directory>
# The caller on a socket the door inherits, by its number (Synchronet: %H).
[ -n "$2" ] || { echo "usage: $0 <socket descriptor> <temporary directory>" >&2; exit 2; }
case $2 in /*) temp=$2 ;; *) temp=$PWD/$2 ;; esac
mkdir -p "$temp" && cd "$(dirname "$0")" || exit 1
FOSSIL_COM1="fd:$1" exec ./pakshow 1 38400 "$temp"
