#pragma once
// The splash: plays the intro video of its own object; when the video ends it starts the intro music,
// makes the performance scaler from its template and either applies the stored graphics tier and goes
// to "MainMenu", or starts the benchmark and goes to "Benchmark". Runs once per visit.

#include <string>

#include "audio/AudioManager.h"
#include "platform/Engine.h"

class VideoFinishHandler : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<VideoFinishHandler>& c);

    // Template (content/prefabs) of the object carrying the performance scaler.
    std::string PerformanceMonnitor;
    // The splash video, taken from this component's own object when it starts.
    fl::Ref<fl::VideoPlayer> vp;
    // Found when the component starts; may stay empty (the splash is then silent).
    fl::Ref<AudioManager> audioManager;
    // Gates the graphics-tier step; set when the component starts, so the step always runs.
    bool is_android = false;

    // Starts the benchmark on the performance scaler of `pm` (tier 4) and goes to "Benchmark". An
    // object without a scaler is reported and the game goes to "MainMenu" instead: nothing would end
    // the benchmark there.
    void BenchMarkTheDevice(fl::GameObject* pm);

protected:
    void start() override;

private:
    // The splash video's end handler.
    void LoadScene(fl::VideoPlayer& player);
    // Music, graphics tier, next scene.
    void splashEnded();
    // The graphics-tier step: false when it sent the game to "Benchmark" (or could not make a scaler
    // and already went on).
    bool decideTier();

    bool finished_ = false;
};
