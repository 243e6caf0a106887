/*
 * Starts the client and returns runClient's result as the exit code.
 */
#include "Client/ClientProgram.h"

int main() { return runClient(); }
