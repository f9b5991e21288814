/*
 * Passes the command line to RunKavrosmith and exits with its result.
 */
#include "editor/uprogram.h"

int main(int argc, char** argv) { return RunKavrosmith(argc, argv); }
