// The baseline for peak memory: a C++ program that does nothing, built and
// linked like the others.
#include <iostream>

int main() { return std::cout ? 0 : 1; }
