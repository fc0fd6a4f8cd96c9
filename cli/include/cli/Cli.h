// equitide-cli: tables, traces and pictures of the tide, without a window.
#pragma once

// Runs the tool on its command line; returns the exit status: 0 on success,
// 1 when the work failed (a file or standard output that cannot be written,
// not enough memory), 2 on bad usage. A reader of standard output that stops
// early ends the process by SIGPIPE, quietly.
int RunCli(int argc, char** argv);
