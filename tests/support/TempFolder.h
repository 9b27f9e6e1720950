#pragma once

#include <filesystem>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return _path / child;
    }

  private:
    std::filesystem::path _path;
};

}  // namespace TestSupport
