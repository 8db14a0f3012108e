#pragma once

#include <QString>

namespace tarvelin {

// The per-user settings of the wizard: organisation "Wizards" with no application name (on Linux
// ~/.config/Wizards.conf), group "WizardTemplate".
inline constexpr const char* kShowIntroValue = "ShowIntro";
inline constexpr const char* kDefaultWebAddress = "www.tarvelin.example";

// "IntroductionScreen"; "" when unset. "ShowIntro" makes the wizard open on the sites page.
[[nodiscard]] QString ReadIntroductionScreen();
void WriteIntroductionScreen(const QString& value);

// "WebAddress": the maker's web address shown on the first and the last page.
[[nodiscard]] QString ReadWebAddress();

} // namespace tarvelin
