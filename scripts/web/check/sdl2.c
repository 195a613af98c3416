/* SDL2 on the web: video and events start, a window opens on the canvas and a WebGL 2 (OpenGL ES 3.0)
 * context is requested. Under node there is no WebGL, so the context must fail with SDL's message, not
 * crash; in a browser it must be made. */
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

    /* Under node, node-page.js stands in for the page, with a canvas that has no WebGL. */
    const int inBrowser = EM_ASM_INT({ return typeof process === 'object' && process.versions && process.versions.node ? 0 : 1; });
    SDL_Window* window = SDL_CreateWindow("check", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 180,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : NULL;
    if (context) {
        printf("GL context made%s\n", SDL_GL_GetProcAddress("glGetString") ? "" : ", but no glGetString");
        SDL_GL_DeleteContext(context);
    } else if (inBrowser) {
        printf("FAIL no GL context in a browser: %s\n", SDL_GetError());
        return 1;
    } else {
        printf("window %s; no WebGL under node, as expected: %s\n", window ? "opened" : "not opened", SDL_GetError());
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_USEREVENT;
    event.user.code = 42;
    if (SDL_PushEvent(&event) != 1) {
        printf("FAIL SDL_PushEvent: %s\n", SDL_GetError());
        return 1;
    }
    /* The window's own events come first. */
    int seen = 0, found = 0;
    while (SDL_PollEvent(&event)) {
        ++seen;
        if (event.type == SDL_USEREVENT && event.user.code == 42) found = 1;
    }
    if (!found) {
        printf("FAIL the pushed event did not come back (%d other events)\n", seen);
        return 1;
    }
    printf("event queue: the pushed event came back among %d\n", seen);
    SDL_Quit();
    printf("OK\n");
    return 0;
}
