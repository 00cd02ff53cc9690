// The baseline for peak memory: a C++ program that does nothing. It is linked
// so that the C++ runtime is loaded, as it is in every one of our programs.
int main() {}
