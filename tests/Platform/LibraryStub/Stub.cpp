// A stand-in for a driver library: one exported C symbol to find.
extern "C" __attribute__((visibility("default"))) int ZvStubValue(void)
{
    return 42;
}
