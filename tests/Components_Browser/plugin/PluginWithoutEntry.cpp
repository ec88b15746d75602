// A stand-in browser plug-in library that lacks the entry point.

extern "C" int SomethingElse()
{
    return 0;
}
