#include "core/config/BranchConfig.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/config/IniFile.h"
#include "core/text/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {

std::string PastaExecutavel(std::string_view executablePath) {
    const std::size_t cut = executablePath.find_last_of("\\/:");
    std::string folder(cut == std::string_view::npos ? std::string_view()
                                                     : executablePath.substr(0, cut + 1));
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += platform::PathDelimiter();
    return folder;
}

std::string PastaExecutavel() {
    return PastaExecutavel(platform::ExecutablePath());
}

std::optional<std::string> ConfigFilePath(std::string_view folder, std::string_view sufixoFiliais) {
    if (sufixoFiliais.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::string path(folder);
    path += "FILIAIS-";
    path += sufixoFiliais;
    path += ".ini";
    return path;
}

namespace {

// How often the window gets its messages run while the file is read: input
// and painting feel immediate.
constexpr std::chrono::milliseconds kPumpInterval{10};

// ConfigurarFilial over the configuration read.
std::optional<ConfiguredBranch> Configure(int n, const IniFile& configuration,
                                          const std::function<void()>& processMessages) {
    const std::string section = "VORNBASE" + std::to_string(n);
    const auto trimmed = [&](std::string_view key) {
        return std::string(TrimControl(configuration.ReadString(section, key, "")));
    };

    std::string database = trimmed("DATABASE");
    if (database.empty())
        return std::nullopt;

    ConfiguredBranch branch;
    BranchConnectionSettings& settings = branch.settings;
    branch.nomeLoja = trimmed("NOME_LOJA");
    settings.ClientCodepage = "WIN1252";
    settings.User = configuration.ReadString(section, "USER", "");
    settings.Password = configuration.ReadString(section, "PASSWORD", "");
    settings.Port = configuration.ReadInteger(section, "PORT", 3099);
    settings.Database = std::move(database);
    settings.HostName = trimmed("SERVER");
    if (processMessages)
        processMessages();
    return branch;
}

} // namespace

IniFile ReadConfiguration(const std::optional<std::string>& configPath,
                          const std::function<void()>& processMessages,
                          const std::function<bool()>& abandoned) {
    if (!configPath)
        return IniFile();
    // Shared with the reader, which may outlive this call when abandoned.
    struct Reading {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        IniFile configuration;
        std::exception_ptr error;
    };
    const auto reading = std::make_shared<Reading>();
    try {
        std::thread([reading, path = *configPath] {
            IniFile configuration;
            std::exception_ptr error;
            try {
                configuration = IniFile::Load(path);
            } catch (...) {
                error = std::current_exception();
            }
            // Moved, not copied: the reader keeps no share of the error. The
            // caller takes it and so releases it last; a release on this
            // thread, counted inside the C++ runtime where ThreadSanitizer
            // cannot see it, would read as a race with the caller's use.
            const std::lock_guard lock(reading->mutex);
            reading->configuration = std::move(configuration);
            reading->error = std::move(error);
            reading->finished = true;
            reading->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return IniFile::Load(*configPath); // no thread to spare: read here
    }
    std::unique_lock lock(reading->mutex);
    while (!reading->done.wait_for(lock, kPumpInterval, [&] { return reading->finished; })) {
        lock.unlock();
        if (processMessages)
            processMessages();
        if (abandoned && abandoned())
            return IniFile();
        lock.lock();
    }
    if (reading->error) {
        // Taken out of the shared state, so that the exception ends on this
        // thread rather than on the reader's, which may let go of that state
        // last: ThreadSanitizer does not see the C++ runtime's own count of
        // an exception's references, and took that for a race.
        const std::exception_ptr error = std::exchange(reading->error, nullptr);
        lock.unlock();
        std::rethrow_exception(error);
    }
    return std::move(reading->configuration);
}

std::optional<ConfiguredBranch> ConfigurarFilial(int n, const IniFile& configuration,
                                                 const std::function<void()>& processMessages) {
    return Configure(n, configuration, processMessages);
}

std::optional<ConfiguredBranch> ConfigurarFilial(int n,
                                                 const std::optional<std::string>& configPath,
                                                 const std::function<void()>& processMessages) {
    if (!configPath)
        return std::nullopt;
    return Configure(n, IniFile::Load(*configPath), processMessages);
}

} // namespace vorn
