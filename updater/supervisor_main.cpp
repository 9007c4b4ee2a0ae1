#include <cstdio>

int main()
{
    std::fputs("LumarisSupervisor: not built yet\n", stderr);
    return 1;
}
