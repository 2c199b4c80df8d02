#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace km
{

/// Sets an environment variable for as long as it lives.
class ScopedVariable
{
public:
    ScopedVariable(const char* pName, const std::string& value) : m_pName(pName)
    {
        if (const char* pOld = std::getenv(pName))
            m_old = pOld;
        setenv(pName, value.c_str(), 1);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { m_old ? setenv(m_pName, m_old->c_str(), 1) : unsetenv(m_pName); }

private:
    const char* m_pName;
    std::optional<std::string> m_old;
};

/// Points the registry at a file in a temporary folder for as long as it lives. There is no file at first.
/// Make it before any thread starts, as it changes the environment.
class TempRegistry
{
public:
    TempRegistry() = default;
    ~TempRegistry()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    /// Replaces the file's content; docs/registry.md has its form.
    void Write(std::string_view content) const { std::ofstream(Path()) << content; }

    /// Replaces it by the system key with lines such as "RunAsDevice = 1", and the key of the symbol
    /// versions.
    void WriteSystem(const std::string& lines = "") const
    {
        const std::string key = R"([SOFTWARE\Dravholt\Kalmora3\System)";
        Write(key + "]\n" + lines + "\n" + key + "\\SymbolVersions]\n");
    }

    std::string Read() const { return (std::ostringstream() << std::ifstream(Path()).rdbuf()).str(); }
    bool HasLine(const std::string& line) const
    {
        return Read().find('\n' + line + '\n') != std::string::npos;
    }

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path Path() const { return m_folder / "registry.ini"; }

private:
    static std::filesystem::path MakeFolder()
    {
        std::string folder = std::filesystem::temp_directory_path() / "kmfilter-XXXXXX";
        if (!mkdtemp(folder.data()))
            throw std::runtime_error("no temporary folder");
        return folder;
    }

    const std::filesystem::path m_folder = MakeFolder();
    const ScopedVariable m_variable{"KALMORA_REGISTRY", Path()};
};

} // namespace km
