// A shared library with one function and no initialisers.
extern "C" int qv_loadable_stub()
{
    return 1;
}
