/*
 * Hands the arguments to run_cli, whose result is the exit status.
 */
#include "murrel-quindle/state/cli.hpp"

int main(int argc, char** argv) { return murrel_quindle::state::cli::run_cli(argc, argv); }
