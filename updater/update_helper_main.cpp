#include <cstdio>

int main()
{
    std::fputs("LumarisUpdateHelper: not built yet\n", stderr);
    return 1;
}
