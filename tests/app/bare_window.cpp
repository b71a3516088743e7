// The anchor of the start-up benchmark (tests/app/benchmark.sh): a bare SDL2
// program that opens a borderless window of the launcher's size in the middle
// of the screen, paints it once and prints when that frame was handed to the
// display, as wall-clock milliseconds:
//
//   bench_bare_window WIDTH HEIGHT   ->   "first frame <ms since the epoch>"
//
// Then it waits until it is asked to end (SIGTERM).

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_bare_window WIDTH HEIGHT\n");
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::atoi(argv[1]),
                                          std::atoi(argv[2]), SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface)
        return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 24, 28, 36));
    SDL_UpdateWindowSurface(window);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("first frame %lld\n", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    std::fflush(stdout);
    // SDL turns SIGTERM into a quit event.
    for (SDL_Event event;;)
        if (SDL_WaitEvent(&event) && event.type == SDL_QUIT)
            break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
