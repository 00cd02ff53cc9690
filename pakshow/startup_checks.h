// The door's files checked once at start-up: each one that will not do gets
// a line in the sysop log, since the caller would only see a blank screen,
// an empty menu or an empty list. Nothing else changes: the door goes on.
#pragma once

// pakshow.ans, packs.dat and each listed pack's archive (read and write, as
// the door opens them), and pkunzip.exe (run).
void LogStartupProblems();
