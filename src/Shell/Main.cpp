// The program's entry: everything it does lives in the shell library. The
// arguments are joined back into one command line, as the original platform
// hands it over; an argument holding a blank is put in double quotes.
#include <cstdio>
#include <cstring>

#include "Base/Heap.h"
#include "Platform/Encoding.h"
#include "Platform/Platform.h"
#include "Shell/Shell.h"

int main(int argc, char** argv)
{
    // Without a display there is no window to show a message box in, so the
    // critical error goes to standard error.
    if (!Plat_Init()) {
        char reason[512];
        Plat_Cp1252ToUtf8(Plat_InitError(), reason, sizeof reason);
        std::fprintf(stderr,
                     "Zorvane 3D: [ERROR] No se puede abrir la pantalla: %s.\n"
                     "Comprueba DISPLAY, o ejecuta el programa sin ventana con ZORVANE_PLATFORM=headless.\n",
                     reason);
        return 1;
    }
    size_t size = 1;
    for (int i = 1; i < argc; ++i)
        size += std::strlen(argv[i]) + 3;
    char* line = static_cast<char*>(veHeap_AllocateClear(size));
    if (!line) {
        std::fputs("Zorvane 3D: memoria insuficiente.\n", stderr);
        return 1;
    }
    char* out = line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool quote = *arg == '\0' || std::strpbrk(arg, " \t") != nullptr;
        if (i > 1)
            *out++ = ' ';
        if (quote)
            *out++ = '"';
        const size_t n = std::strlen(arg);
        std::memcpy(out, arg, n);
        out += n;
        if (quote)
            *out++ = '"';
    }
    *out = '\0';
    // Windows-1252 is never longer than the UTF-8 it comes from.
    char* systemLine = static_cast<char*>(veHeap_AllocateClear(size));
    if (!systemLine) {
        std::fputs("Zorvane 3D: memoria insuficiente.\n", stderr);
        return 1;
    }
    Plat_Utf8ToCp1252(line, systemLine, size);
    veHeap_Free(line);
    const int result = Calvid_Main(nullptr, systemLine);
    veHeap_Free(systemLine);
    Plat_Shutdown();
    return result;
}
