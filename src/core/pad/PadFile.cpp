#include "pad/PadFile.h"

#include "pad/PadUrl.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <span>

namespace tarvelin {

namespace {

constexpr const char* kRootElement = "XML_DIZ_INFO";
// Values quoted in a problem's text are cut here: a description pasted into the wrong field would fill the screen.
constexpr std::size_t kQuotedBytes = 60;

struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// The parser goes on after many errors and tells each; the first is the one that explains the rest.
struct FirstError {
    bool seen = false;
    int line = 0;
    std::string message;
};

void KeepFirstError(void* userData, xmlErrorPtr error) {
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    auto* first = context != nullptr ? static_cast<FirstError*>(context->_private) : nullptr;
    if (first == nullptr || first->seen || error == nullptr || error->level < XML_ERR_ERROR)
        return;
    first->seen = true;
    first->line = error->line;
    first->message = error->message != nullptr ? error->message : "";
    while (!first->message.empty() && std::isspace(static_cast<unsigned char>(first->message.back())) != 0)
        first->message.pop_back();
}

bool IsElement(const xmlNode* node, std::string_view name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name);
}

std::string Trimmed(std::string text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    text.erase(text.begin(), first);
    return text;
}

// The element's own text and CDATA, trimmed. Entity references are left out: they are never expanded, so a
// reference can neither read a file nor grow the text.
std::string TextOf(const xmlNode* element) {
    std::string text;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr)
            text += reinterpret_cast<const char*>(child->content);
    }
    return Trimmed(std::move(text));
}

std::size_t CharacterCount(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Quoted(std::string_view value) {
    if (value.size() <= kQuotedBytes)
        return "\"" + std::string(value) + "\"";
    std::size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + std::string(value.substr(0, cut)) + "...\"";
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "0", "19", "19.95", "19.9"
bool IsAmount(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return AllDigits(text);
    const std::string_view cents = text.substr(dot + 1);
    return AllDigits(text.substr(0, dot)) && AllDigits(cents) && cents.size() <= 2;
}

bool InRange(std::string_view text, int low, int high, std::size_t maxDigits) {
    if (!AllDigits(text) || text.size() > maxDigits)
        return false;
    const int value = std::stoi(std::string(text));
    return value >= low && value <= high;
}

// "Group::Category", both parts non-empty and no third part.
bool IsCategoryClass(std::string_view text) {
    const std::size_t separator = text.find("::");
    return separator != std::string_view::npos && separator > 0 && separator + 2 < text.size() &&
           text.find("::", separator + 2) == std::string_view::npos;
}

bool OneOf(std::string_view value, std::span<const std::string_view> forms) {
    return std::find(forms.begin(), forms.end(), value) != forms.end();
}

std::string Joined(std::span<const std::string_view> forms) {
    std::string text;
    for (const std::string_view form : forms)
        text += (text.empty() ? "" : ", ") + std::string(form);
    return text;
}

// The major number of a PAD version: "3.11" -> 3, "v2" -> -1.
int MajorVersion(std::string_view version) {
    std::size_t digits = 0;
    while (digits < version.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(version[digits])))
        ++digits;
    return digits == 0 ? -1 : std::stoi(std::string(version.substr(0, digits)));
}

// The forms that PAD files of versions 2 to 4 use and sites know.
constexpr std::array<std::string_view, 8> kProgramTypes = {"Shareware",  "Freeware",  "Adware",      "Demo",
                                                           "Commercial", "Data Only", "Free to try", "Open Source"};
constexpr std::array<std::string_view, 6> kReleaseStatuses = {"Major Update", "Minor Update", "New Release",
                                                              "Beta",         "Alpha",        "Media Only"};

// Reads the elements of one PAD document and notes what is wrong with them.
class PadReader {
public:
    PadReader(const xmlNode* root, PadFile& pad) : m_root(root), m_pad(pad) {}

    // The first element at `path` below the root ("Program_Info/Program_Name"), or nullptr. `line` gets the line of
    // the deepest element found on the way: where a missing element belongs.
    const xmlNode* Find(std::string_view path, int& line) const {
        const xmlNode* node = m_root;
        line = static_cast<int>(xmlGetLineNo(m_root));
        while (!path.empty()) {
            const std::size_t slash = path.find('/');
            const std::string_view name = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            const xmlNode* child = node->children;
            while (child != nullptr && !IsElement(child, name))
                child = child->next;
            if (child == nullptr)
                return nullptr;
            node = child;
            line = static_cast<int>(xmlGetLineNo(node));
        }
        return node;
    }

    // The value at `path`; `required` fields that are missing or empty are errors.
    std::string Value(std::string_view path, bool required) {
        int line = 0;
        const xmlNode* node = Find(path, line);
        std::string value = node != nullptr ? TextOf(node) : std::string();
        if (required && value.empty())
            Add(PadSeverity::Error, path, line, node == nullptr ? "missing" : "empty");
        return value;
    }

    // Checks the value at `path` when it is there and not empty.
    void CheckForm(std::string_view path, const std::string& value, bool good, const std::string& expected) {
        if (value.empty() || good)
            return;
        int line = 0;
        Find(path, line);
        Add(PadSeverity::Warning, path, line, Quoted(value) + " is not " + expected);
    }

    void Add(PadSeverity severity, std::string_view path, int line, std::string text) {
        m_pad.problems.push_back({severity, std::string(path), line, std::move(text)});
    }

    // Every element whose name ends in "_URL" and holds something must hold a web address: sites fetch them.
    void CheckUrls(const xmlNode* node, const std::string& path) {
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = reinterpret_cast<const char*>(child->name);
            const std::string childPath = path.empty() ? name : path + "/" + name;
            CheckUrls(child, childPath);
            if (name.size() < 4 || name.compare(name.size() - 4, 4, "_URL") != 0)
                continue;
            const std::string value = TextOf(child);
            if (!value.empty() && !IsWebUrl(value))
                Add(PadSeverity::Error, childPath, static_cast<int>(xmlGetLineNo(child)),
                    "not an http, https or ftp URL: " + Quoted(value));
        }
    }

    // Each description longer than its name allows, in every language.
    void CheckDescriptionLengths() {
        int line = 0;
        const xmlNode* descriptions = Find("Program_Descriptions", line);
        if (descriptions == nullptr)
            return;
        for (const xmlNode* language = descriptions->children; language != nullptr; language = language->next) {
            if (language->type != XML_ELEMENT_NODE)
                continue;
            for (const xmlNode* field = language->children; field != nullptr; field = field->next) {
                if (field->type != XML_ELEMENT_NODE)
                    continue;
                const std::string name = reinterpret_cast<const char*>(field->name);
                constexpr std::string_view kPrefix = "Char_Desc_";
                if (name.rfind(kPrefix, 0) != 0 || !AllDigits(std::string_view(name).substr(kPrefix.size())) ||
                    name.size() > kPrefix.size() + 5)
                    continue;
                const std::size_t limit = std::stoul(name.substr(kPrefix.size()));
                const std::size_t length = CharacterCount(TextOf(field));
                if (length > limit)
                    Add(PadSeverity::Warning,
                        "Program_Descriptions/" + std::string(reinterpret_cast<const char*>(language->name)) + "/" +
                            name,
                        static_cast<int>(xmlGetLineNo(field)),
                        "longer than " + std::to_string(limit) + " characters (" + std::to_string(length) + ")");
            }
        }
    }

private:
    const xmlNode* m_root;
    PadFile& m_pad;
};

void ReadValues(const xmlNode* root, std::string_view padUrl, PadFile& pad) {
    PadReader reader(root, pad);
    pad.padVersion = reader.Value("MASTER_PAD_VERSION_INFO/MASTER_PAD_VERSION", false);
    pad.companyName = reader.Value("Company_Info/Company_Name", true);
    pad.programName = reader.Value("Program_Info/Program_Name", true);
    pad.programVersion = reader.Value("Program_Info/Program_Version", true);
    pad.programType = reader.Value("Program_Info/Program_Type", true);
    pad.shortDescription = reader.Value("Program_Descriptions/English/Char_Desc_45", true);
    pad.infoUrl = reader.Value("Web_Info/Application_URLs/Application_Info_URL", true);
    pad.downloadUrl = reader.Value("Web_Info/Download_URLs/Primary_Download_URL", true);
    pad.releaseStatus = reader.Value("Program_Info/Program_Release_Status", false);
    pad.costDollars = reader.Value("Program_Info/Program_Cost_Dollars", false);
    pad.categoryClass = reader.Value("Program_Info/Program_Category_Class", false);
    pad.fileSizeBytes = reader.Value("Program_Info/File_Info/File_Size_Bytes", false);
    pad.applicationXmlUrl = reader.Value("Web_Info/Application_URLs/Application_XML_File_URL", false);
    pad.description80 = reader.Value("Program_Descriptions/English/Char_Desc_80", false);
    pad.description250 = reader.Value("Program_Descriptions/English/Char_Desc_250", false);
    reader.CheckUrls(root, "");

    reader.CheckDescriptionLengths();
    reader.CheckForm("Program_Info/Program_Type", pad.programType, OneOf(pad.programType, kProgramTypes),
                     "one of " + Joined(kProgramTypes));
    reader.CheckForm("Program_Info/Program_Release_Status", pad.releaseStatus,
                     OneOf(pad.releaseStatus, kReleaseStatuses), "one of " + Joined(kReleaseStatuses));
    reader.CheckForm("Program_Info/Program_Cost_Dollars", pad.costDollars, IsAmount(pad.costDollars),
                     "an amount such as 19.95 or 0");
    const std::string year = reader.Value("Program_Info/Program_Release_Year", false);
    const std::string month = reader.Value("Program_Info/Program_Release_Month", false);
    const std::string day = reader.Value("Program_Info/Program_Release_Day", false);
    reader.CheckForm("Program_Info/Program_Release_Year", year, InRange(year, 1980, 2100, 4), "a year such as 2026");
    reader.CheckForm("Program_Info/Program_Release_Month", month, InRange(month, 1, 12, 2), "a month from 01 to 12");
    reader.CheckForm("Program_Info/Program_Release_Day", day, InRange(day, 1, 31, 2), "a day from 01 to 31");
    reader.CheckForm("Program_Info/File_Info/File_Size_Bytes", pad.fileSizeBytes, AllDigits(pad.fileSizeBytes),
                     "a number of bytes");

    int line = 0;
    const char* const kCategoryPath = "Program_Info/Program_Category_Class";
    if (pad.categoryClass.empty()) {
        reader.Find(kCategoryPath, line);
        reader.Add(PadSeverity::Warning, kCategoryPath, line, "missing: sites file the program under it");
    } else {
        reader.CheckForm(kCategoryPath, pad.categoryClass, IsCategoryClass(pad.categoryClass),
                         "of the form \"Group::Category\"");
    }

    const char* const kXmlUrlPath = "Web_Info/Application_URLs/Application_XML_File_URL";
    reader.Find(kXmlUrlPath, line);
    if (pad.applicationXmlUrl.empty())
        reader.Add(PadSeverity::Warning, kXmlUrlPath, line,
                   "missing: sites check that it is the address the file is submitted under");
    else if (!padUrl.empty() && !SameUrl(pad.applicationXmlUrl, padUrl))
        reader.Add(PadSeverity::Warning, kXmlUrlPath, line,
                   "is " + Quoted(pad.applicationXmlUrl) + ", not the address submitted, " + Quoted(padUrl) +
                       "; sites check it");

    const char* const kVersionPath = "MASTER_PAD_VERSION_INFO/MASTER_PAD_VERSION";
    reader.Find(kVersionPath, line);
    if (pad.padVersion.empty())
        reader.Add(PadSeverity::Warning, kVersionPath, line, "missing: the PAD version is not known");
    else if (const int major = MajorVersion(pad.padVersion); major < 3)
        reader.Add(PadSeverity::Warning, kVersionPath, line,
                   "PAD version " + Quoted(pad.padVersion) + " is older than 3; many sites want 3 or 4");
}

} // namespace

bool PadFile::HasErrors() const {
    return Count(PadSeverity::Error) > 0;
}

ProgramVersion PadFile::Program() const {
    return Identified() ? ProgramVersion{programName, programVersion} : ProgramVersion{};
}

int PadFile::Count(PadSeverity severity) const {
    return static_cast<int>(std::count_if(problems.begin(), problems.end(),
                                          [severity](const PadProblem& p) { return p.severity == severity; }));
}

PadFile ReadPadFile(std::string_view bytes, std::string_view padUrl) {
    PadFile pad;
    if (bytes.empty()) {
        pad.problems.push_back({PadSeverity::Error, "", 0, "the file is empty"});
        return pad;
    }
    // libxml2's globals are set up under its own lock rather than by whichever thread parses first (two at once
    // deadlock); later calls only check a flag.
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context || context->sax == nullptr) {
        pad.problems.push_back({PadSeverity::Error, "", 0, "the XML parser could not be set up"});
        return pad;
    }
    FirstError first;
    context->_private = &first;
    context->sax->serror = KeepFirstError;
    // No network, no DTD loading, no entity expansion (no NOENT, no DTDLOAD): a PAD file is read as the bytes it
    // is. The parser's own size limits stay on (no HUGE).
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)),
                          "pad.xml", nullptr, kOptions));
    if (!document || context->wellFormed == 0) {
        std::string text = "not well-formed XML";
        if (!first.message.empty())
            text += ": " + first.message;
        pad.problems.push_back({PadSeverity::Error, "", first.line, text});
        return pad;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr || !IsElement(root, kRootElement)) {
        const std::string name = root != nullptr ? reinterpret_cast<const char*>(root->name) : "";
        pad.problems.push_back(
            {PadSeverity::Error, "", root != nullptr ? static_cast<int>(xmlGetLineNo(root)) : 0,
             "the root element is " + (name.empty() ? std::string("missing") : name) + ", not " + kRootElement});
        return pad;
    }
    pad.readable = true;
    ReadValues(root, padUrl, pad);
    std::stable_sort(pad.problems.begin(), pad.problems.end(), [](const PadProblem& a, const PadProblem& b) {
        if (a.severity != b.severity)
            return a.severity == PadSeverity::Error;
        return a.line < b.line;
    });
    return pad;
}

} // namespace tarvelin
