/* A Windows console program for the launcher's tests: it writes marker.txt beside itself,
   holding the folder it was started in and, on a second line, its whole command line, both in
   UTF-8 whatever the code page Wine runs it in. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static void write_utf8(FILE* out, const wchar_t* text) {
    char bytes[4 * MAX_PATH * 4];
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    if (size > 0)
        fprintf(out, "%s\n", bytes);
}

int main(void) {
    wchar_t self[MAX_PATH];
    wchar_t folder[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !GetCurrentDirectoryW(MAX_PATH, folder))
        return 1;
    wchar_t* slash = wcsrchr(self, L'\\');
    if (!slash || slash + 11 >= self + MAX_PATH)
        return 1;
    wcscpy(slash + 1, L"marker.txt");
    FILE* marker = _wfopen(self, L"w");
    if (!marker)
        return 1;
    write_utf8(marker, folder);
    write_utf8(marker, GetCommandLineW());
    fclose(marker);
    return 0;
}
