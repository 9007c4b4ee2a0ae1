#include <cstdio>

int main()
{
    std::fputs("LumarisLauncher: not built yet\n", stderr);
    return 1;
}
