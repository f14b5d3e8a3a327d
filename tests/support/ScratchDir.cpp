#include "tests/support/ScratchDir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testkit {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix, const fs::path& parent)
{
    fs::create_directories(parent);
    // A name nobody holds, taken by creating it (create_directory is false
    // when it exists): the same on every system the tests run on.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = parent / (std::string(prefix) + "-" + std::to_string(random() % 1000000000u));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            path_ = candidate;
            return;
        }
        if (ec) break;
    }
    throw std::runtime_error("cannot make a scratch folder in " + parent.string());
}

ScratchDir::~ScratchDir()
{
    if (keep_) return;
    // A test may have made folders unreadable or unwritable to see a failure;
    // give them back before removing, without following links out of the folder.
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ec);
}

fs::path ScratchDir::Write(const fs::path& name, std::string_view bytes) const
{
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

fs::path ScratchDir::Write(const fs::path& name, const std::vector<uint8_t>& bytes) const
{
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ScratchDir::Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testkit
