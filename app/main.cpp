// graffo <node> [QUICK]: settings, host backends, platform wiring, UART reset, kit start-up, the door.
int main() { return 0; }
