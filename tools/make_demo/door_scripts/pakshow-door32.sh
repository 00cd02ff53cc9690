#!/bin/sh
# pakshow-door32.sh <DOOR32.SYS> <temporary directory>
# The caller on the socket whose number DOOR32.SYS holds (Synchronet: %f).
[ -n "$2" ] || { echo "usage: $0 <DOOR32.SYS> <temporary directory>" >&2; exit 2; }
case $1 in /*) drop=$1 ;; *) drop=$PWD/$1 ;; esac
case $2 in /*) temp=$2 ;; *) temp=$PWD/$2 ;; esac
mkdir -p "$temp" && cd "$(dirname "$0")" || exit 1
FOSSIL_COM1="door32:$drop" exec ./pakshow 1 38400 "$temp"
