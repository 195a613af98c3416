/* SDL_mixer on the web: OGG through its stb_vorbis, and WAV, loaded as chunks and as music, mixed into
 * SDL's Web Audio output. Under node, node-page.js stands in for Web Audio and this program pumps the
 * output itself, so the mix is checked for sound. */
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <emscripten.h>
#include <stdio.h>

/* The loudest sample (0 to 1) of BLOCKS output blocks, mixed now. */
static double pumpAudio(int blocks) {
    return EM_ASM_DOUBLE({ return fuselab_pump_audio(Module['SDL2'].audio.scriptProcessorNode, $0); }, blocks);
}

int main(void) {
    const SDL_version* v = Mix_Linked_Version();
    printf("SDL_mixer %d.%d.%d\n", v->major, v->minor, v->patch);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        printf("FAIL SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const int got = Mix_Init(MIX_INIT_OGG);
    if (!(got & MIX_INIT_OGG)) {
        printf("FAIL Mix_Init(MIX_INIT_OGG): %s\n", Mix_GetError());
        return 1;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        printf("FAIL Mix_OpenAudio: %s\n", Mix_GetError());
        return 1;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    printf("audio open on %s: %d Hz, %d channels\n", SDL_GetCurrentAudioDriver(), rate, channels);
    const char* files[] = {"/beep.ogg", "/click.wav"};
    for (int i = 0; i < 2; ++i) {
        Mix_Chunk* chunk = Mix_LoadWAV(files[i]);
        if (!chunk) {
            printf("FAIL Mix_LoadWAV %s: %s\n", files[i], Mix_GetError());
            return 1;
        }
        /* 16-bit stereo at the opened rate: bytes / 4 frames. */
        printf("chunk %s: %.3f s\n", files[i], (double)chunk->alen / 4.0 / rate);
        const double silence = pumpAudio(2);
        if (Mix_PlayChannel(-1, chunk, 0) < 0) {
            printf("FAIL Mix_PlayChannel: %s\n", Mix_GetError());
            return 1;
        }
        const double playing = pumpAudio(8);
        printf("  mixed: peak %.3f before playing, %.3f while playing\n", silence, playing);
        if (silence != 0.0 || playing < 0.01) {
            printf("FAIL the mix does not carry the chunk\n");
            return 1;
        }
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    }
    Mix_Music* music = Mix_LoadMUS("/beep.ogg");
    if (!music || Mix_GetMusicType(music) != MUS_OGG) {
        printf("FAIL Mix_LoadMUS: %s\n", Mix_GetError());
        return 1;
    }
    printf("music: OGG, %.3f s\n", Mix_MusicDuration(music));
    Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    printf("OK\n");
    return 0;
}
