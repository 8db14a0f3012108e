#pragma once

#include "submission/ProxySetting.h"

#include <QString>

#include <cstdint>
#include <string>

namespace tarvelin {

// The per-user settings of the wizard: organisation "Wizards" with no application name (on Linux
// ~/.config/Wizards.conf), group "WizardTemplate".
inline constexpr const char* kShowIntroValue = "ShowIntro";
inline constexpr const char* kDefaultWebAddress = "www.tarvelin.example";
inline constexpr int kDefaultSitesAtOnce = 8;

// "IntroductionScreen"; "" when unset. "ShowIntro" makes the wizard open on the sites page.
[[nodiscard]] QString ReadIntroductionScreen();
void WriteIntroductionScreen(const QString& value);

// "WebAddress": the maker's web address shown on the first and the last page.
[[nodiscard]] QString ReadWebAddress();

// "SitesAtOnce": how many sites a run keeps in flight. A stored number is brought into 1..64; unset or not a
// whole number, 8.
//   unset -> 8, "3" -> 3, "0" -> 1, "100" -> 64, "many" -> 8
[[nodiscard]] int ReadSitesAtOnce();
void WriteSitesAtOnce(int sites);

// "NotContinued": the run cut short that the author chose not to continue, so that start-up does not ask about it
// again; only the last such answer is kept (a later run cut short is asked about).
[[nodiscard]] bool DeclinedToContinue(std::int64_t run, const std::string& started);
void RememberDeclinedToContinue(std::int64_t run, const std::string& started);

// "Proxy": the proxy every request of the wizard goes through. Unset or empty, the environment's (http_proxy,
// https_proxy, no_proxy, as curl reads them); "none", no proxy at all; else the proxy's address. The wizard only
// reads it, and never shows or keeps the credentials an address may hold. `problem` says why a value cannot be used
// (without its credentials), "" when it can.
//   unset, "" -> FromEnvironment;  "none" -> None;  "http://proxy:3128" -> Given "http://proxy:3128"
//   "ftp://proxy" -> FromEnvironment, problem "The proxy setting ... cannot be used: ..."
[[nodiscard]] ProxySetting ReadProxy(std::string& problem);

} // namespace tarvelin
