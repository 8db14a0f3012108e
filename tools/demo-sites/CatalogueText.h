#pragma once

#include "DemoSite.h"

#include <string>
#include <vector>

namespace tarvelin::demo {

// The plain catalogue (the encoder's input) for `sites` served on 127.0.0.1:`port`: a header line, the format
// version "1.2", then one record per site, each followed by an empty line. Every line ends in CR LF.
//   a site {name "Alpha Downloads", marker "enabled", method "post", ...} on port 8777 ->
//     "enabled\r\nname=Alpha Downloads\r\nurl=http://127.0.0.1:8777/alpha/\r\n...\r\n\r\n"
[[nodiscard]] std::string CatalogueText(const std::vector<DemoSite>& sites, int port);

// "http://127.0.0.1:PORT"
[[nodiscard]] std::string RootUrl(int port);

} // namespace tarvelin::demo
