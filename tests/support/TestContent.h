#pragma once
// A content folder in a temporary directory that a test fills with scene and template files.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/SceneFile.h"

namespace fltest {

class TempContent {
public:
    TempContent() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "content";
        for (char& c : name)
            if (c == '/') c = '_';
        root_ = std::filesystem::temp_directory_path() / ("fuselab-test-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "scenes");
        std::filesystem::create_directories(root_ / "prefabs");
    }
    ~TempContent() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    void scene(const std::string& name, const std::string& json) { write(root_ / "scenes" / (name + ".json"), json); }
    void prefab(const std::string& name, const std::string& json) { write(root_ / "prefabs" / (name + ".json"), json); }
    void file(const std::string& rel, const std::string& text) { write(root_ / rel, text); }
    // Copies whole folders of the game's own content, e.g. {"materials", "textures"}: a material names its
    // texture, a template its sprites, so they travel together.
    void copyGame(std::initializer_list<const char*> folders) const {
        for (const char* folder : folders)
            std::filesystem::copy(std::filesystem::path(FUSELAB_CONTENT_DIR) / folder, root_ / folder,
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    const std::filesystem::path& root() const { return root_; }
    fl::Content content() const { return fl::Content(root_); }

private:
    static void write(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::filesystem::path root_;
};

} // namespace fltest
