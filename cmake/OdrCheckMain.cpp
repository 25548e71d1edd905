// The entry point of the one-definition check; the program is never run.
int main() { return 0; }
