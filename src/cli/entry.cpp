/*
 * Passes the process arguments to run and returns its exit status.
 */
#include "cli/program.h"

int main(int argc, char** argv) { return spinwatch::cli::run(argc, argv); }
