/*
 * Moves whole files to and from disk and gives tests a scratch folder and an environment setting
 * that last as long as the object holding them. The destructors undo the constructors' work
 * without reporting a failure, whereas a folder that cannot be made throws. The multi-byte writers
 * are chained from the single-byte one, so byte order is just the order of the calls.
 */
#include "tests/support/support.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvtest {

std::string fixture(const std::string& name) {
    return std::string(QV_FIXTURES_DIR) + "/" + name;
}

std::string shared(const std::string& name) {
    std::string root = QV_SHARED_DIR;
    if (!std::filesystem::is_directory(root)) return {};
    return root + "/" + name;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

#ifdef _WIN32

// Windows has no mkdtemp: a fresh name is tried until a folder is made (create_directory says
// false for one that is there already).
TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            "qvtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        // With an error code a refused creation returns false instead of throwing, so the loop
        // ends in the runtime_error below after 100 names.
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = (base / name).string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

#else

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own buffer, which
    // then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

#endif

TempDir::~TempDir() {
    // A throw from a destructor would end the program, so a folder that cannot be removed is left
    // behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Sets or (for null) removes a variable; on Windows an empty value removes it too.
void putEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setting the variable may invalidate the pointer getenv
    // returned.
    const char* old = std::getenv(name);
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    putEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
    putEnv(name_.c_str(), hadOld_ ? old_.c_str() : nullptr);
}

// Keeps the low 8 bits, so the wider writers can pass words unmasked: u16be(0x1234) calls u8(0x12)
// and then u8(0x1234), which stores 0x34.
Bytes& Bytes::u8(unsigned v) {
    data_.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
Bytes& Bytes::u16be(unsigned v) {
    return u8(v >> 8).u8(v);
}
Bytes& Bytes::u16le(unsigned v) {
    return u8(v).u8(v >> 8);
}
Bytes& Bytes::u32be(std::uint32_t v) {
    return u16be(v >> 16).u16be(v & 0xFFFF);
}
Bytes& Bytes::u32le(std::uint32_t v) {
    return u16le(v & 0xFFFF).u16le(v >> 16);
}
Bytes& Bytes::text(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
}
Bytes& Bytes::fill(std::size_t n, unsigned v) {
    data_.insert(data_.end(), n, static_cast<std::uint8_t>(v));
    return *this;
}

}  // namespace qvtest
