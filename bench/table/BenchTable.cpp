// The benchmark table of scripts/bench.sh: reads the JSON of the bench programs and the measured sizes,
// and prints every figure beside its anchor as a ratio, because a machine's noise moves both together.
//
//   fuselab_bench_table --peak-rss FILE -- COMMAND ARGS...   runs COMMAND, writes its peak resident kilobytes to FILE
//   fuselab_bench_table --first-frame FILE RUNS -- COMMAND ARGS...   runs COMMAND RUNS times, writes the best
//       milliseconds from its launch to the line "first frame" on its standard output to FILE
//   fuselab_bench_table [--core FILE] [--render FILE] [--render-dynamic FILE] [--rss NAME=KB]... [--size NAME=BYTES]...
//       [--start NAME=MS]...

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr double kFrameBudgetUs = 1e6 / 60.0;
constexpr double kLoadingFloorMs = 800.0;
// A tap's search against brute force over the same triangles, on every level.
constexpr double kTapSpeedup = 20.0;
// A launch to its first frame, with Mesa's shader cache warm and without it.
constexpr double kStartMs = 300.0;
// Draw calls in a frame of a level at the best tier, as the game lights it (the modelled kit keeps
// every level within 150).
constexpr double kDrawCalls = 150.0;
// Binary, module and content, in megabytes.
constexpr double kSizeMb = 15.0;
constexpr double kPeakMiB = 150.0;

struct Row {
    std::string figure, scene, value, anchor, ratio, target, verdict;
};

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// A benchmark's wall time in the unit asked for ("us" or "ms").
double timeIn(const json& b, const std::string& unit) {
    const std::string from = b.value("time_unit", "ns");
    const double scale = from == "ns" ? 1e-9 : from == "us" ? 1e-6 : from == "ms" ? 1e-3 : 1.0;
    const double seconds = b.value("real_time", 0.0) * scale;
    return unit == "us" ? seconds * 1e6 : seconds * 1e3;
}

// "Level_2" before "Level_10": names that differ only in a trailing number go by that number.
bool naturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        const std::string digits = s.substr(i, std::min<size_t>(s.size() - i, 9));
        return std::pair<std::string, long>(s.substr(0, i), digits.empty() ? -1L : std::atol(digits.c_str()));
    };
    return split(a) < split(b);
}

class Results {
public:
    void add(const std::string& file) {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "bench table: cannot read %s\n", file.c_str());
            return;
        }
        const json doc = json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.contains("benchmarks")) {
            std::fprintf(stderr, "bench table: %s is not benchmark output\n", file.c_str());
            return;
        }
        for (const json& b : doc["benchmarks"]) {
            if (b.value("run_type", "iteration") != "iteration") continue;
            const std::string name = b.value("name", "");
            order_.push_back(name);
            byName_[name] = b;
        }
    }
    const json* find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : &it->second;
    }
    // Scenes of the benchmarks named PREFIX + scene (+ SUFFIX), in the order they ran.
    std::vector<std::string> scenes(const std::string& prefix, const std::string& suffix = "") const {
        std::vector<std::string> out;
        for (const std::string& n : order_) {
            if (n.rfind(prefix, 0) != 0 || n.size() < prefix.size() + suffix.size()) continue;
            if (n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
            std::string s = n.substr(prefix.size(), n.size() - prefix.size() - suffix.size());
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        }
        std::stable_sort(out.begin(), out.end(), naturalLess);
        return out;
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, json> byName_;
};

std::optional<std::string> failed(const json* b) {
    if (!b) return "not run";
    if (b->value("error_occurred", false)) return "skipped: " + b->value("error_message", std::string());
    return std::nullopt;
}

bool isLevel(const std::string& scene) { return scene.rfind("Level_", 0) == 0; }

std::string verdict(bool ok) { return ok ? "met" : "MISSED"; }

void logicRows(const Results& r, std::vector<Row>& rows) {
    for (const auto& [prefix, label] : {std::pair<std::string, std::string>{"BM_LevelFrame/", "logic frame, steady"},
                                        {"BM_LevelDrag/", "logic frame, drag"}})
        for (const std::string& scene : r.scenes(prefix)) {
            const json* b = r.find(prefix + scene);
            if (auto why = failed(b)) {
                rows.push_back({label, scene, *why, "", "", "<= 50 us", "-"});
                continue;
            }
            const double us = timeIn(*b, "us");
            rows.push_back({label, scene, fixed(us, 2) + " us", "16.7 ms frame", fixed(100.0 * us / kFrameBudgetUs, 3) + " %",
                            "<= 50 us", verdict(us <= 50.0)});
        }
    for (const std::string& scene : r.scenes("BM_LevelFrame/")) {
        const json* steady = r.find("BM_LevelFrame/" + scene);
        const json* drag = r.find("BM_LevelDrag/" + scene);
        if (failed(steady)) continue;
        const double a = steady->value("allocs/frame", 0.0);
        // Four places: a one-off burst over a long run shows, where two would round it to nothing.
        std::string value = fixed(a, 4);
        if (!failed(drag)) value += " (drag " + fixed(drag->value("allocs/frame", 0.0), 4) + ")";
        rows.push_back({"heap allocations / frame", scene, value, "none", "-", "0", verdict(a == 0.0)});
    }
}

void tapRows(const Results& r, std::vector<Row>& rows) {
    // Every level's search against brute force over the same triangles: the heaviest level (most
    // triangles) is marked, but the light ones must pay for their tree too.
    std::string heaviest;
    double most = -1.0;
    for (const std::string& scene : r.scenes("BM_TapBruteForce/"))
        if (const json* b = r.find("BM_TapBruteForce/" + scene); !failed(b) && b->value("triangles", 0.0) > most) {
            most = b->value("triangles", 0.0);
            heaviest = scene;
        }
    const std::string target = "<= 100 us, >= " + fixed(kTapSpeedup, 0) + "x";
    for (const std::string& scene : r.scenes("BM_TapSearch/")) {
        const json* tap = r.find("BM_TapSearch/" + scene);
        const json* brute = r.find("BM_TapBruteForce/" + scene);
        if (auto why = failed(tap)) {
            rows.push_back({"tap, 257-ray search", scene, *why, "", "", target, "-"});
            continue;
        }
        const double us = timeIn(*tap, "us");
        if (auto why = failed(brute)) {
            rows.push_back({"tap, 257-ray search", scene, fixed(us, 1) + " us", "brute force " + *why, "", target, "-"});
            continue;
        }
        const double bruteUs = timeIn(*brute, "us");
        if (const json* beside = r.find("BM_TapBesideWire/" + scene); !failed(beside)) {
            const double b = timeIn(*beside, "us");
            rows.push_back({"tap, beside a wire", scene, fixed(b, 1) + " us", "brute " + fixed(bruteUs, 0) + " us",
                            fixed(bruteUs / b, 1) + "x faster", "-", "-"});
        }
        const double speedup = bruteUs / us;
        rows.push_back({"tap, 257-ray search", scene == heaviest ? scene + " (heaviest)" : scene, fixed(us, 1) + " us",
                        "brute " + fixed(bruteUs, 0) + " us / " + fixed(brute->value("triangles", 0.0), 0) + " tris",
                        fixed(speedup, 1) + "x faster", target, verdict(us <= 100.0 && speedup >= kTapSpeedup)});
    }
}

void loadRows(const Results& r, std::vector<Row>& rows) {
    for (const std::string& scene : r.scenes("BM_SceneLoad/")) {
        const json* b = r.find("BM_SceneLoad/" + scene);
        const std::string target = isLevel(scene) ? "<= 20 ms" : "-";
        if (auto why = failed(b)) {
            rows.push_back({"scene load", scene, *why, "", "", target, "-"});
            continue;
        }
        const double ms = timeIn(*b, "ms");
        rows.push_back({"scene load", scene, fixed(ms, 2) + " ms", "0.8 s loading floor", fixed(100.0 * ms / kLoadingFloorMs, 2) + " %",
                        target, isLevel(scene) ? verdict(ms <= 20.0) : "-"});
    }
    for (const std::string& pair : r.scenes("BM_LoadingScreen/", "/manual_time")) {
        const json* b = r.find("BM_LoadingScreen/" + pair + "/manual_time");
        if (auto why = failed(b)) {
            rows.push_back({"loading screen, wall", pair.substr(0, pair.find("/iterations")), *why, "", "", "<= 850 ms", "-"});
            continue;
        }
        const double ms = timeIn(*b, "ms");
        rows.push_back({"loading screen, wall", pair.substr(0, pair.find("/iterations")), fixed(ms, 0) + " ms", "0.8 s floor",
                        "+" + fixed(ms - kLoadingFloorMs, 0) + " ms", "<= 850 ms", verdict(ms <= kLoadingFloorMs + 50.0)});
    }
}

// The render figures' names after "render/" ("Level_2/tier1/real_time"), Level_2 before Level_10.
std::vector<std::string> renderNames(const Results& r) {
    std::vector<std::string> names = r.scenes("render/");
    auto scene = [](const std::string& rest) { return rest.substr(0, rest.find('/')); };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return naturalLess(scene(a), scene(b)); });
    return names;
}

// `dynamic`: the run with dynamic resolution, as a player's window draws; the render scale it settled
// at is shown with each figure.
void renderRows(const Results& r, std::vector<Row>& rows, bool dynamic) {
    // Names read "render/SCENE/tierN" and whatever options the bench library appends.
    for (int tier = 1; tier <= 4; ++tier)
        for (const std::string& rest : renderNames(r)) {
            const size_t at = rest.find("/tier");
            if (at == std::string::npos || std::atoi(rest.c_str() + at + 5) != tier) continue;
            const std::string scene = rest.substr(0, at);
            const json* b = r.find("render/" + rest);
            const double need = tier == 1 ? 60.0 : tier == 4 ? 120.0 : 0.0;
            const std::string target = need > 0 ? ">= " + fixed(need, 0) + " fps" : "-";
            // As the game lights the scene, or (the heavier case) with every directional light casting.
            const bool sun = rest.find("/sun_shadows") != std::string::npos;
            const std::string label =
                (dynamic ? "render 1280x720 window, dynamic resolution, tier " : "render 1280x720, tier ") + std::to_string(tier) +
                (sun ? ", sun casting" : "");
            if (auto why = failed(b)) {
                rows.push_back({label, scene, *why, "", "", target, "-"});
                continue;
            }
            const double fps = b->value("fps", 0.0);
            const std::string scale = dynamic ? " (scale " + fixed(b->value("scale", 1.0), 2) + ")" : "";
            rows.push_back({label, scene, fixed(fps, 1) + " fps" + scale, "60 fps", fixed(fps / 60.0, 2) + "x", target,
                            need > 0 ? verdict(fps >= need) : "-"});
        }
}

// Draw calls per frame of each level at the best tier, as the game lights it (the full-resolution run).
void drawCallRows(const Results& r, std::vector<Row>& rows) {
    const std::string target = "<= " + fixed(kDrawCalls, 0);
    for (const std::string& rest : renderNames(r)) {
        const size_t at = rest.find("/tier1");
        if (at == std::string::npos || rest.find("/sun_shadows") != std::string::npos) continue;
        const std::string scene = rest.substr(0, at);
        if (!isLevel(scene)) continue;
        const json* b = r.find("render/" + rest);
        if (auto why = failed(b)) {
            rows.push_back({"draw calls / frame, tier 1", scene, *why, "", "", target, "-"});
            continue;
        }
        if (!b->contains("draws/frame")) continue;
        const double draws = b->value("draws/frame", 0.0);
        rows.push_back({"draw calls / frame, tier 1", scene, fixed(draws, 0), fixed(kDrawCalls, 0) + " calls",
                        fixed(draws / kDrawCalls, 2) + "x", target, verdict(draws <= kDrawCalls)});
    }
}

void printTable(const std::vector<Row>& rows) {
    const std::vector<std::string> head = {"figure", "scene", "measured", "anchor", "ratio", "target", "verdict"};
    std::vector<size_t> width(head.size());
    auto cells = [](const Row& row) {
        return std::vector<std::string>{row.figure, row.scene, row.value, row.anchor, row.ratio, row.target, row.verdict};
    };
    for (size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
    for (const Row& row : rows) {
        const auto c = cells(row);
        for (size_t i = 0; i < c.size(); ++i) width[i] = std::max(width[i], c[i].size());
    }
    auto line = [&](const std::vector<std::string>& c) {
        std::string out = "|";
        for (size_t i = 0; i < c.size(); ++i) out += " " + c[i] + std::string(width[i] - c[i].size(), ' ') + " |";
        std::puts(out.c_str());
    };
    line(head);
    std::vector<std::string> rule;
    for (size_t w : width) rule.push_back(std::string(w, '-'));
    line(rule);
    for (const Row& row : rows) line(cells(row));
    long met = 0, missed = 0;
    for (const Row& row : rows) {
        if (row.verdict == "met") ++met;
        if (row.verdict == "MISSED") ++missed;
    }
    std::printf("\ntargets: %ld met, %ld missed\n", met, missed);
}

// Runs argv[0] with its arguments and writes its peak resident set in kilobytes to `file` (the command's
// own output stays its own); returns its exit status.
int peakRss(const char* file, char** argv) {
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return 2;
    std::ofstream(file) << usage.ru_maxrss << "\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// One launch of argv[0]: milliseconds from the fork to the line "first frame" on its standard output
// (what else it prints is dropped), or a negative number when it exits or goes quiet for a minute first.
double firstFrameMs(char** argv) {
    int out[2];
    if (pipe(out) != 0) return -1.0;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return -1.0;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    close(out[1]);
    double ms = -1.0;
    std::string seen;
    char buf[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        if (ms < 0.0 && seen.find("first frame\n") != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            seen.clear();
        } else if (seen.size() > 65536) {
            seen.erase(0, seen.size() - 16);
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

// The best of `runs` launches (the machine is shared: the least disturbed one); false when none showed
// a frame.
int bestFirstFrame(const char* file, int runs, char** argv) {
    double best = -1.0;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        const double ms = firstFrameMs(argv);
        if (ms >= 0.0 && (best < 0.0 || ms < best)) best = ms;
    }
    if (best < 0.0) return 1;
    std::ofstream(file) << fixed(best, 1) << "\n";
    return 0;
}

// "NAME=NUMBER" -> (NAME, NUMBER).
std::pair<std::string, double> named(const std::string& arg) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) return {arg, 0.0};
    return {arg.substr(0, eq), std::atof(arg.c_str() + eq + 1)};
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--peak-rss" && std::string(argv[3]) == "--") return peakRss(argv[2], argv + 4);
    if (argc > 5 && std::string(argv[1]) == "--first-frame" && std::string(argv[4]) == "--")
        return bestFirstFrame(argv[2], std::atoi(argv[3]), argv + 5);
    Results core, render, renderDynamic;
    std::vector<std::pair<std::string, double>> rss, sizes, starts;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], arg = argv[i + 1];
        if (opt == "--core") core.add(arg);
        else if (opt == "--render") render.add(arg);
        else if (opt == "--render-dynamic") renderDynamic.add(arg);
        else if (opt == "--rss") rss.push_back(named(arg));
        else if (opt == "--size") sizes.push_back(named(arg));
        else if (opt == "--start") starts.push_back(named(arg));
        else {
            std::fprintf(stderr, "bench table: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    std::vector<Row> rows;
    logicRows(core, rows);
    tapRows(core, rows);
    loadRows(core, rows);
    renderRows(render, rows, false);
    renderRows(renderDynamic, rows, true);
    drawCallRows(render, rows);
    for (const auto& [name, ms] : starts) {
        const std::string target = "<= " + fixed(kStartMs, 0) + " ms";
        if (!(ms > 0.0)) {
            rows.push_back({"start to the first frame", name, "no frame shown", "", "", target, "MISSED"});
            continue;
        }
        rows.push_back({"start to the first frame", name, fixed(ms, 0) + " ms", fixed(kStartMs, 0) + " ms",
                        fixed(ms / kStartMs, 2) + "x", target, verdict(ms <= kStartMs)});
    }
    for (const auto& [name, kb] : rss) {
        const double mb = kb / 1024.0;
        const std::string target = "<= " + fixed(kPeakMiB, 0) + " MiB";
        rows.push_back({"peak resident memory", name, fixed(mb, 1) + " MiB", fixed(kPeakMiB, 0) + " MiB",
                        fixed(mb / kPeakMiB, 2) + "x", target, verdict(mb <= kPeakMiB)});
    }
    double total = 0.0;
    for (const auto& [name, bytes] : sizes) {
        total += bytes;
        rows.push_back({"size", name, fixed(bytes / 1e6, 1) + " MB", "", "", "", ""});
    }
    if (!sizes.empty()) {
        const double mb = total / 1e6;
        const std::string target = "<= " + fixed(kSizeMb, 0) + " MB";
        rows.push_back({"size, binary + content", "", fixed(mb, 1) + " MB", fixed(kSizeMb, 0) + " MB",
                        fixed(mb / kSizeMb, 2) + "x", target, verdict(mb <= kSizeMb)});
    }
    printTable(rows);
    return 0;
}
