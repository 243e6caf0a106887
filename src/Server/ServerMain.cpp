/*
 * Entry point: hands the joined arguments to serverMain and returns its exit code.
 */
#include "Server/ServerProgram.h"

int main(int argc, char** argv) {
    return serverMain(commandLineText(argc, argv));
}
