// A shared object named .spi that exports no IsSupported: the loader must
// pass over it.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
