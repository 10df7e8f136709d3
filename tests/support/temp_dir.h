// A unique temporary folder, removed with everything in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `contents` to `relative` (creating folders) and returns the full path.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& contents);
    std::filesystem::path MakeDir(const std::string& relative);

  private:
    std::filesystem::path path_;
};
