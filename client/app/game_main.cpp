#include <cstdio>

int main()
{
    std::fputs("game: not built yet\n", stderr);
    return 1;
}
