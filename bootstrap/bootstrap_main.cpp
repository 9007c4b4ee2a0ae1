#include <cstdio>

int main()
{
    std::fputs("LumarisBootstrap: not built yet\n", stderr);
    return 1;
}
