// Helpers shared by the test programs: where fixtures live, scratch folders, environment
// variables set for the length of one test, and files written from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// Path of a committed fixture under tests/fixtures.
std::string fixture(const std::string& name);

// Path of a file under ../shared (real-world samples); empty when the folder is absent.
std::string shared(const std::string& name);

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The variable naming the system's default temporary folder: TMPDIR here; on Windows TMP, the
// first that GetTempPath reads.
#ifdef _WIN32
inline constexpr const char* TEMP_FOLDER_VARIABLE = "TMP";
#else
inline constexpr const char* TEMP_FOLDER_VARIABLE = "TMPDIR";
#endif

// Sets (or, with null, unsets) an environment variable and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

// Builds byte sequences for hand-made inputs: bytes, big- and little-endian words, text.
class Bytes {
  public:
    Bytes& u8(unsigned v);
    Bytes& u16be(unsigned v);
    Bytes& u16le(unsigned v);
    Bytes& u32be(std::uint32_t v);
    Bytes& u32le(std::uint32_t v);
    Bytes& text(const std::string& s);
    Bytes& fill(std::size_t n, unsigned v);
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::size_t size() const { return data_.size(); }

  private:
    std::vector<std::uint8_t> data_;
};

}  // namespace qvtest
