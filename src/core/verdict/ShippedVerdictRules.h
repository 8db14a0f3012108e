#pragma once

#include "verdict/VerdictRules.h"

namespace tarvelin {

// The shipped verdict rules as the build checked them (data/verdict-rules.txt). Made by the build
// (tarvelin-checked-rules) into the tarvelin_shipped_rules library.
[[nodiscard]] const CheckedRulesText& ShippedVerdictRules();

} // namespace tarvelin
