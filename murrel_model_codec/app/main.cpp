/*
 * Passes the process arguments to the command line and returns its exit status.
 */
#include "murrel_model_codec/cli.hpp"

int main(int argc, char** argv) { return murrel_model_codec::cli::run_model_codec_main(argc, argv); }
