// A stand-in launcher for the bootstrap's tests: appends its working folder and arguments
// (separated by 0x1f, one run a line) to the file named by KORVAN_RECORD_ARGV.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("KORVAN_RECORD_ARGV");
    if (record == nullptr)
    {
        return 1;
    }
    FILE* out = std::fopen(record, "a");
    if (out == nullptr)
    {
        return 1;
    }
    char folder[4096] = {};
    if (getcwd(folder, sizeof folder) == nullptr)
    {
        folder[0] = '\0';
    }
    std::fputs(folder, out);
    for (int i = 0; i < argc; ++i)
    {
        std::fputc(0x1f, out);
        std::fputs(argv[i], out);
    }
    std::fputc('\n', out);
    std::fclose(out);
    return 0;
}
