// equitide-cli: tables, traces and pictures of the tide, without a window.
#pragma once

// Runs the tool on its command line; returns the exit status: 0 on success,
// 1 when the work failed (a file that cannot be written), 2 on bad usage.
int RunCli(int argc, char** argv);
