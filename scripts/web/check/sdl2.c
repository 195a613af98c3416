/* SDL2 on the web: video and events start, a WebGL 2 (OpenGL ES 3.0) context is requested. Under node
 * there is no canvas to draw in, so creating the window must fail with SDL's message, not crash. */
#include <SDL2/SDL.h>
#include <emscripten.h>
#include <stdio.h>

int main(void) {
    SDL_version linked;
    SDL_GetVersion(&linked);
    printf("SDL %d.%d.%d\n", linked.major, linked.minor, linked.patch);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        printf("FAIL SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    printf("video driver %s\n", SDL_GetCurrentVideoDriver());
    if (SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0) != 0) {
        printf("FAIL SDL_GL_SetAttribute: %s\n", SDL_GetError());
        return 1;
    }
    int profile = 0, major = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    printf("GL request: %s %d.0\n", profile == SDL_GL_CONTEXT_PROFILE_ES ? "ES" : "not ES", major);

    const int inBrowser = EM_ASM_INT({ return typeof document !== 'undefined' ? 1 : 0; });
    SDL_Window* window = SDL_CreateWindow("check", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 180,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : NULL;
    if (context) {
        printf("GL context: %s\n", (const char*)SDL_GL_GetProcAddress("glGetString") ? "made" : "made, no glGetString");
        SDL_GL_DeleteContext(context);
    } else if (inBrowser) {
        printf("FAIL no GL context in a browser: %s\n", SDL_GetError());
        return 1;
    } else {
        printf("no canvas under node, as expected: %s\n", SDL_GetError());
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_USEREVENT;
    if (SDL_PushEvent(&event) != 1 || !SDL_PollEvent(&event) || event.type != SDL_USEREVENT) {
        printf("FAIL event queue: %s\n", SDL_GetError());
        return 1;
    }
    printf("event queue works\n");
    SDL_Quit();
    printf("OK\n");
    return 0;
}
