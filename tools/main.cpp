// bbsfiles: writes and dumps the BBS's binary files from a readable text description.
int main() { return 0; }
