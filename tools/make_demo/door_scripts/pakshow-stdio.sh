#!/bin/sh
# pakshow-stdio.sh <temporary directory> [character set]
# The caller on standard I/O. A character set of UTF-8 (Synchronet's %> with
# Translate Character Set off) makes the door speak UTF-8.
[ -n "$1" ] || { echo "usage: $0 <temporary directory> [character set]" >&2; exit 2; }
case $1 in /*) temp=$1 ;; *) temp=$PWD/$1 ;; esac
case $2 in UTF-8 | utf-8 | UTF8 | utf8) link=stdio,utf8 ;; *) link=stdio ;; esac
mkdir -p "$temp" && cd "$(dirname "$0")" || exit 1
FOSSIL_COM1=$link exec ./pakshow 1 38400 "$temp"
