// Entry point of ZeradEZA Client.
#include <cstdio>

int main() {
    std::fputs("ZeradEZA Client: the window is not built yet\n", stderr);
    return 1;
}
