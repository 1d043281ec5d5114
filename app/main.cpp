/*
 * Hands the process arguments to kv::RunApplication and returns its result.
 */
#include "app/Startup.h"

int main(int argc, char* argv[]) { return kv::RunApplication(argc, argv); }
