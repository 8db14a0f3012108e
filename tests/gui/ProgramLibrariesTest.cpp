// The wizard starts without Qt WebEngine and without libcurl: the libraries that its program names in its dynamic
// section (the NEEDED entries, which the loader loads at every start) hold neither. Only the viewer plug-in links the
// web engine, and the wizard loads libcurl when it first fetches something; the command line links libcurl. Neither
// program links libxml2 or PCRE2.

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A 64-bit ELF file read whole, and the pieces of it these tests look at.
class ElfFile {
public:
    // nullopt when the file cannot be read or is no such file.
    static std::optional<ElfFile> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        ElfFile file;
        file.m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!file.At(0, file.m_header) || std::memcmp(file.m_header.e_ident, ELFMAG, SELFMAG) != 0 ||
            file.m_header.e_ident[EI_CLASS] != ELFCLASS64)
            return std::nullopt;
        return file;
    }

    // The first section of `type` and the section of the names it refers to; false when there is none (or the file
    // is cut short).
    bool Section(std::uint32_t type, Elf64_Shdr& section, Elf64_Shdr& names) const {
        for (std::size_t index = 0; index < m_header.e_shnum; ++index) {
            if (!SectionAt(index, section))
                return false;
            if (section.sh_type == type)
                return SectionAt(section.sh_link, names);
        }
        return false;
    }

    template <typename T> bool At(std::size_t offset, T& into) const {
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof into)
            return false;
        std::memcpy(&into, m_bytes.data() + offset, sizeof into);
        return true;
    }

    // The text at `offset` into the section `names`; nullopt past the file's end.
    std::optional<std::string> Name(const Elf64_Shdr& names, std::size_t offset) const {
        const std::size_t at = names.sh_offset + offset;
        if (at >= m_bytes.size())
            return std::nullopt;
        return std::string(m_bytes.c_str() + at);
    }

private:
    bool SectionAt(std::size_t index, Elf64_Shdr& into) const {
        return index < m_header.e_shnum && At(m_header.e_shoff + index * m_header.e_shentsize, into);
    }

    std::string m_bytes;
    Elf64_Ehdr m_header{};
};

// The NEEDED entries of a 64-bit ELF file, in order, as `readelf -d` lists them; nullopt when the file cannot be
// read or is no such file.
std::optional<std::vector<std::string>> NeededLibraries(const std::string& path) {
    const std::optional<ElfFile> file = ElfFile::Read(path);
    if (!file)
        return std::nullopt;
    Elf64_Shdr dynamic{}, names{};
    if (!file->Section(SHT_DYNAMIC, dynamic, names))
        return std::vector<std::string>{};
    std::vector<std::string> needed;
    for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry{};
        if (!file->At(dynamic.sh_offset + at, entry))
            return std::nullopt;
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag != DT_NEEDED)
            continue;
        const std::optional<std::string> name = file->Name(names, entry.d_un.d_val);
        if (!name)
            return std::nullopt;
        needed.push_back(*name);
    }
    return needed;
}

// The names of the symbols a 64-bit ELF file defines in its dynamic symbol table: what another library loaded into
// the process could bind to instead of its own. nullopt when the file cannot be read.
std::optional<std::vector<std::string>> ExportedSymbols(const std::string& path) {
    const std::optional<ElfFile> file = ElfFile::Read(path);
    if (!file)
        return std::nullopt;
    Elf64_Shdr symbols{}, names{};
    if (!file->Section(SHT_DYNSYM, symbols, names))
        return std::vector<std::string>{};
    std::vector<std::string> defined;
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol{};
        if (!file->At(symbols.sh_offset + at, symbol))
            return std::nullopt;
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0)
            continue;
        if (const std::optional<std::string> name = file->Name(names, symbol.st_name))
            defined.push_back(*name);
    }
    return defined;
}

bool NamesWebEngine(const std::string& library) {
    return library.find("WebEngine") != std::string::npos;
}

bool NamesLibcurl(const std::string& library) {
    return library.starts_with("libcurl");
}

bool NamesLibXml2(const std::string& library) {
    return library.starts_with("libxml2");
}

bool NamesPcre2For8Bits(const std::string& library) {
    return library.starts_with("libpcre2-8");
}

TEST(ProgramLibraries, TheWizardStartsWithoutTheWebEngineAndWithoutLibcurl) {
    struct Case {
        const char* name;
        std::string path;
        bool webEngine;
        bool libcurl;
    };
    // Neither program links libxml2 (and ICU with it): each loads it when it first reads a PAD file or an answer; nor
    // PCRE2, loaded when the first answer is judged.
    const Case cases[] = {
        {"the wizard", TARVELIN_WIZARD_PROGRAM, false, false},
        // The reader finds them where they are: the plug-in is the viewer, and links the web engine; the command
        // line sends as soon as it starts, and links libcurl.
        {"the viewer plug-in", TARVELIN_VIEWER_PLUGIN, true, false},
        {"the command line", TARVELIN_CLI_PROGRAM, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<std::string>> needed = NeededLibraries(c.path);
        ASSERT_TRUE(needed.has_value()) << c.path << " is no ELF file that can be read";
        // Every program here needs the C library; an empty list would mean the section was not found.
        EXPECT_TRUE(std::ranges::any_of(*needed, [](const std::string& l) { return l.starts_with("libc.so"); }));
        std::string listed;
        for (const std::string& library : *needed)
            listed += library + " ";
        EXPECT_EQ(std::ranges::any_of(*needed, NamesWebEngine), c.webEngine) << c.path << " needs: " << listed;
        EXPECT_EQ(std::ranges::any_of(*needed, NamesLibcurl), c.libcurl) << c.path << " needs: " << listed;
        EXPECT_FALSE(std::ranges::any_of(*needed, NamesLibXml2)) << c.path << " needs: " << listed;
        EXPECT_FALSE(std::ranges::any_of(*needed, NamesPcre2For8Bits)) << c.path << " needs: " << listed;
        // The command line carries its C++ library (it talks only to C libraries); Qt needs the shared one.
        const bool sharedCxx =
            std::ranges::any_of(*needed, [](const std::string& l) { return l.starts_with("libstdc++"); });
        EXPECT_EQ(sharedCxx, c.path != std::string(TARVELIN_CLI_PROGRAM)) << c.path << " needs: " << listed;
    }
}

// The command line carries its own copy of the C++ library. It must export none of it: ICU, which libxml2 loads with
// the shared copy, would otherwise bind to this copy's operator new and friends and mix the two.
TEST(ProgramLibraries, TheCommandLineExportsNothingOfItsCxxLibrary) {
    const std::optional<std::vector<std::string>> exported = ExportedSymbols(TARVELIN_CLI_PROGRAM);
    ASSERT_TRUE(exported.has_value());
    for (const std::string& symbol : *exported) {
        EXPECT_FALSE(symbol.starts_with("_Z")) << symbol;
        EXPECT_FALSE(symbol.starts_with("__cxa")) << symbol;
        EXPECT_FALSE(symbol.starts_with("_Unwind")) << symbol;
    }
}

} // namespace
