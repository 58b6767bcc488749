// false for the Windows tests: reads nothing, exit status 1.
int main() { return 1; }
