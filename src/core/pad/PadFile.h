#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

enum class PadSeverity { Error, Warning };

// A program and its version as a PAD file names them; both "" when not known (the file could not be read).
struct ProgramVersion {
    std::string name;
    std::string version;
    [[nodiscard]] bool Known() const { return !name.empty() && !version.empty(); }
};

// One thing wrong with a PAD file. An error stops a run (unless the author sends it anyway); a warning is shown and
// the run goes on.
struct PadProblem {
    PadSeverity severity = PadSeverity::Error;
    std::string path; // the element, below the root: "Program_Info/Program_Name"; "" for the file as a whole
    int line = 0;     // where it is (or, when missing, where its parent is); 0 when not known
    std::string text; // "missing", "longer than 45 characters (52)", ...
};

// A PAD file read once: the values that the check, the resubmission guard, the wizard and the history use, and
// what is wrong with it. Texts are UTF-8, trimmed, as the XML parser decoded them (character references and the
// declared encoding applied).
struct PadFile {
    bool readable = false;   // well-formed XML whose root element is XML_DIZ_INFO
    std::string padVersion;  // MASTER_PAD_VERSION_INFO/MASTER_PAD_VERSION: "4.0"
    std::string companyName; // Company_Info/Company_Name
    std::string programName; // Program_Info/Program_Name
    std::string programVersion;
    std::string programType;   // "Shareware", "Freeware", ...
    std::string releaseStatus; // "Major Update", ...
    std::string costDollars;
    std::string categoryClass; // Program_Info/Program_Category_Class: "Business::Accounting & Finance"
    std::string fileSizeBytes;
    std::string infoUrl;              // Web_Info/Application_URLs/Application_Info_URL
    std::string downloadUrl;          // Web_Info/Download_URLs/Primary_Download_URL
    std::string applicationXmlUrl;    // Web_Info/Application_URLs/Application_XML_File_URL
    std::string shortDescription;     // Program_Descriptions/English/Char_Desc_45
    std::string description80;        // .../Char_Desc_80
    std::string description250;       // .../Char_Desc_250
    std::vector<PadProblem> problems; // errors first, each group in document order

    [[nodiscard]] bool HasErrors() const;
    [[nodiscard]] int Count(PadSeverity severity) const;
    // The program and its version are known: the resubmission guard may go by them.
    [[nodiscard]] bool Identified() const { return readable && !programName.empty() && !programVersion.empty(); }
    // The program and version, when Identified(); else unknown.
    [[nodiscard]] ProgramVersion Program() const;
};

// Reads a PAD file from its bytes. Nothing is fetched in turn: no DTD, no external entity, no entity expansion.
// `padUrl` is the address the file is submitted under, compared with its Application_XML_File_URL ("" skips that).
//   "<html><body><p>x<br></body></html>"          -> error "" line 1 "not well-formed XML: Opening and ending tag
//                                                      mismatch: br line 1 and body" (the first error, not the last)
//   "<?xml version=\"1.0\"?><rss/>"                -> error "" line 1 "the root element is rss, not XML_DIZ_INFO"
//   a PAD without <Program_Name> in <Program_Info> on line 12
//                                                  -> error "Program_Info/Program_Name" line 12 "missing"
//   <Char_Desc_45> of 52 characters                -> warning ".../Char_Desc_45" "longer than 45 characters (52)"
//   <Primary_Download_URL>www.x.com/a.zip</...>    -> error "...": "not an http, https or ftp URL: www.x.com/a.zip"
//   <Program_Category_Class>Audio &#38; Multimedia::Other</...>
//                                                  -> categoryClass "Audio & Multimedia::Other", no problem
//   <?xml version="1.0" encoding="windows-1252"?> with byte E9 in a name -> the name holds U+00E9 as UTF-8
[[nodiscard]] PadFile ReadPadFile(std::string_view bytes, std::string_view padUrl);

} // namespace tarvelin
