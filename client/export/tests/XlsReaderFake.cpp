// A stand-in for KarvelaXlsReader: XlsReaderFake MODE SECONDS PATH, where
// MODE is crash, hang, garbage (a record past its end) or endless (output
// without end).
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    if (mode == "crash") {
        // As a stack overflow inside the library ends it.
        std::raise(SIGSEGV);
        return 0;
    }
    if (mode == "hang") {
        for (;;)
            pause();
    }
    if (mode == "garbage") {
        const char garbage[] = "\x01\x00\x00\x00\x02\x00\xFF\xFF\xFF\x7F";
        return write(STDOUT_FILENO, garbage, sizeof garbage) > 0 ? 0 : 1;
    }
    if (mode == "endless") {
        const std::string block(65536, 'x');
        for (;;)
            if (write(STDOUT_FILENO, block.data(), block.size()) <= 0)
                return 1;
    }
    return 2;
}
