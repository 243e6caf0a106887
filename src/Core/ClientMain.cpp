/*
 * Client entry point; runClient's result becomes the process exit status.
 */
#include "UI/ClientProgram.h"

int main() { return runClient(); }
