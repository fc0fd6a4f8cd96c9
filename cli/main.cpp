/*
 * Passes the command line to RunCli, whose result becomes the process's exit status.
 */
#include "cli/Cli.h"

int main(int argc, char** argv)
{
    return RunCli(argc, argv);
}
