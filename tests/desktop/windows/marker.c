/* A Windows console program for the launcher's tests: it writes marker.txt beside itself,
   holding the folder it was started in. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(void) {
    char self[MAX_PATH];
    char folder[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !GetCurrentDirectoryA(MAX_PATH, folder))
        return 1;
    char* slash = strrchr(self, '\\');
    if (!slash)
        return 1;
    strcpy(slash + 1, "marker.txt");
    FILE* marker = fopen(self, "w");
    if (!marker)
        return 1;
    fprintf(marker, "%s\n", folder);
    fclose(marker);
    return 0;
}
