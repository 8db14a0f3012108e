// libxml2's functions, for a program that loads libxml2 at its first call into it instead of with the program.
//
// libxml2 brings ICU (a large C++ library with a 30 MB table) and liblzma, and a program pays for loading them at
// every start: the command line loads them for libxml2 alone (the wizard's Qt brings ICU anyway). Neither program
// reads XML or HTML before its first page or its first request: the wizard parses a PAD file when the author leaves
// the sites page, the command line when it checks the PAD file or judges the first answer. So both link this file in
// place of libxml2; the tests link libxml2 itself. Each function here has libxml2's own
// declaration (from its headers) and forwards to the function of the same name in the library, loaded once, on
// whichever thread calls first.
//
// When the library cannot be loaded, every call fails the way libxml2 fails on input it cannot read: the parsers
// give no document, the lookups nothing, so each reader reports its input as unreadable.

#include "LibXml2OnDemand.h"
#include "LibrarySymbols.h"

#include <libxml/HTMLparser.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlstring.h>

#include <string>

namespace tarvelin::xml {

namespace {

// Each of libxml2's functions that the program calls, looked up by name in the loaded library, and its xmlFree.
struct Functions {
    decltype(&::htmlCtxtReadMemory) htmlCtxtReadMemory = nullptr;
    decltype(&::htmlFreeParserCtxt) htmlFreeParserCtxt = nullptr;
    decltype(&::htmlNewParserCtxt) htmlNewParserCtxt = nullptr;
    decltype(&::htmlReadMemory) htmlReadMemory = nullptr;
    decltype(&::xmlBuildURI) xmlBuildURI = nullptr;
    decltype(&::xmlCheckUTF8) xmlCheckUTF8 = nullptr;
    decltype(&::xmlCtxtReadMemory) xmlCtxtReadMemory = nullptr;
    decltype(&::xmlDocGetRootElement) xmlDocGetRootElement = nullptr;
    decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
    decltype(&::xmlFreeParserCtxt) xmlFreeParserCtxt = nullptr;
    decltype(&::xmlGetLineNo) xmlGetLineNo = nullptr;
    decltype(&::xmlGetProp) xmlGetProp = nullptr;
    decltype(&::xmlInitParser) xmlInitParser = nullptr;
    decltype(&::xmlNewParserCtxt) xmlNewParserCtxt = nullptr;
    decltype(&::xmlStopParser) xmlStopParser = nullptr;
    // The library's own xmlFree: what frees the strings it hands out.
    xmlFreeFunc* xmlFree = nullptr;
};

// Where each function goes. Once loaded, the library stays for the program's life: the documents it made are freed by
// it.
std::vector<LibrarySymbol> Slots(Functions& found) {
    return {SymbolSlot("htmlCtxtReadMemory", found.htmlCtxtReadMemory),
            SymbolSlot("htmlFreeParserCtxt", found.htmlFreeParserCtxt),
            SymbolSlot("htmlNewParserCtxt", found.htmlNewParserCtxt),
            SymbolSlot("htmlReadMemory", found.htmlReadMemory),
            SymbolSlot("xmlBuildURI", found.xmlBuildURI),
            SymbolSlot("xmlCheckUTF8", found.xmlCheckUTF8),
            SymbolSlot("xmlCtxtReadMemory", found.xmlCtxtReadMemory),
            SymbolSlot("xmlDocGetRootElement", found.xmlDocGetRootElement),
            SymbolSlot("xmlFreeDoc", found.xmlFreeDoc),
            SymbolSlot("xmlFreeParserCtxt", found.xmlFreeParserCtxt),
            SymbolSlot("xmlGetLineNo", found.xmlGetLineNo),
            SymbolSlot("xmlGetProp", found.xmlGetProp),
            SymbolSlot("xmlInitParser", found.xmlInitParser),
            SymbolSlot("xmlNewParserCtxt", found.xmlNewParserCtxt),
            SymbolSlot("xmlStopParser", found.xmlStopParser),
            SymbolSlot("xmlFree", found.xmlFree)};
}

// The library, loaded from `soname` unless it has been loaded, or tried, already.
const OnDemandLibrary<Functions>& LoadedFrom(const char* soname) {
    static OnDemandLibrary<Functions> library;
    return library.Loaded(soname, Slots);
}

const Functions& Loaded() {
    return LoadedFrom(kLibXml2Soname).Get();
}

// What the program's xmlFree points at: the library's own, once loaded. Only memory the library handed out is ever
// given to it, and then the library is loaded.
void FreeThroughLibrary(void* memory) {
    if (const xmlFreeFunc* free = Loaded().xmlFree; free != nullptr && *free != nullptr)
        (*free)(memory);
}

} // namespace

std::string LoadLibXml2(const char* soname) {
    return LoadedFrom(soname).Error();
}

} // namespace tarvelin::xml

using tarvelin::xml::Loaded;

extern "C" {

xmlFreeFunc xmlFree = tarvelin::xml::FreeThroughLibrary;

htmlDocPtr htmlCtxtReadMemory(htmlParserCtxtPtr context, const char* buffer, int size, const char* url,
                              const char* encoding, int options) {
    const auto function = Loaded().htmlCtxtReadMemory;
    return function != nullptr ? function(context, buffer, size, url, encoding, options) : nullptr;
}

void htmlFreeParserCtxt(htmlParserCtxtPtr context) {
    if (const auto function = Loaded().htmlFreeParserCtxt; function != nullptr)
        function(context);
}

htmlParserCtxtPtr htmlNewParserCtxt() {
    const auto function = Loaded().htmlNewParserCtxt;
    return function != nullptr ? function() : nullptr;
}

htmlDocPtr htmlReadMemory(const char* buffer, int size, const char* url, const char* encoding, int options) {
    const auto function = Loaded().htmlReadMemory;
    return function != nullptr ? function(buffer, size, url, encoding, options) : nullptr;
}

xmlChar* xmlBuildURI(const xmlChar* uri, const xmlChar* base) {
    const auto function = Loaded().xmlBuildURI;
    return function != nullptr ? function(uri, base) : nullptr;
}

int xmlCheckUTF8(const unsigned char* text) {
    const auto function = Loaded().xmlCheckUTF8;
    return function != nullptr ? function(text) : 0;
}

xmlDocPtr xmlCtxtReadMemory(xmlParserCtxtPtr context, const char* buffer, int size, const char* url,
                            const char* encoding, int options) {
    const auto function = Loaded().xmlCtxtReadMemory;
    return function != nullptr ? function(context, buffer, size, url, encoding, options) : nullptr;
}

xmlNodePtr xmlDocGetRootElement(const xmlDoc* document) {
    const auto function = Loaded().xmlDocGetRootElement;
    return function != nullptr ? function(document) : nullptr;
}

void xmlFreeDoc(xmlDocPtr document) {
    if (const auto function = Loaded().xmlFreeDoc; function != nullptr)
        function(document);
}

void xmlFreeParserCtxt(xmlParserCtxtPtr context) {
    if (const auto function = Loaded().xmlFreeParserCtxt; function != nullptr)
        function(context);
}

long xmlGetLineNo(const xmlNode* node) {
    const auto function = Loaded().xmlGetLineNo;
    return function != nullptr ? function(node) : -1;
}

xmlChar* xmlGetProp(const xmlNode* node, const xmlChar* name) {
    const auto function = Loaded().xmlGetProp;
    return function != nullptr ? function(node, name) : nullptr;
}

void xmlInitParser() {
    if (const auto function = Loaded().xmlInitParser; function != nullptr)
        function();
}

xmlParserCtxtPtr xmlNewParserCtxt() {
    const auto function = Loaded().xmlNewParserCtxt;
    return function != nullptr ? function() : nullptr;
}

void xmlStopParser(xmlParserCtxtPtr context) {
    if (const auto function = Loaded().xmlStopParser; function != nullptr)
        function(context);
}

} // extern "C"
