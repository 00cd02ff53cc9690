// The end of every run of applyform: the credits, then exit code 0.
#pragma once

// Fades out, writes the credits, fades in, shows the cursor and ends the program.
[[noreturn]] void RunExitSequence();
