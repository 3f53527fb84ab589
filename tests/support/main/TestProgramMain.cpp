#include "TestRegistry.h"

// The main of every folder's test program: it runs the test the program's file name names.
int main(int argc, char *argv[])
{
    return TestRegistry::run(argc, argv);
}
