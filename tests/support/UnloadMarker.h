// The library of unload_marker.cpp, which marks its own loading and unloading
// beside itself: copies of it stand for libraries a test wants to see loaded,
// unloaded again, or left alone by a quick exit. A test executable that uses it
// has it beside itself (vorn_unload_marker_beside in tests/CMakeLists.txt).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Platform.h"

namespace vorn::test {

#ifdef _WIN32
inline constexpr char kUnloadMarkerName[] = "vorn_unload_marker.dll";
// What the unload mark says about a library the program unloaded.
inline constexpr char kUnloaded[] = "FreeLibrary";
// ... and about one whose unload code ran as the process ended.
inline constexpr char kUnloadedAtExit[] = "process exit";
#else
inline constexpr char kUnloadMarkerName[] = "libvorn_unload_marker.so";
inline constexpr char kUnloaded[] = "unload";
inline constexpr char kUnloadedAtExit[] = "unload";
#endif

inline std::filesystem::path UnloadMarkerLibrary() {
    return std::filesystem::path(platform::ExecutablePath()).parent_path() / kUnloadMarkerName;
}

// "<library>.loaded" or "<library>.unloaded".
inline std::filesystem::path MarkOf(const std::filesystem::path& library, const char* suffix) {
    return std::filesystem::path(library.native() + std::filesystem::path(suffix).native());
}

// A mark's text; empty when there is no such mark.
inline std::string MarkText(const std::filesystem::path& library, const char* suffix) {
    std::ifstream file(MarkOf(library, suffix), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Places a copy of the library at `path`, its marks from earlier copies gone.
inline void PlaceUnloadMarker(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(MarkOf(path, ".loaded"));
    std::filesystem::remove(MarkOf(path, ".unloaded"));
    std::filesystem::copy_file(UnloadMarkerLibrary(), path,
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace vorn::test
