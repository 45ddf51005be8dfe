// A loadable module without the update module's entry point.
extern "C" int KvSomethingElse() { return 1; }
