// The baseline for peak memory: a C++ program that does nothing, built and
// linked like the others.
int main() {}
