#pragma once

#include "DemoSite.h"
#include "FormFields.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::demo {

// Whether `value` is the value of an entry of the built-in category set `setNumber` (compared exactly).
//   IsCategoryValue(1, "Others::Others") -> true      IsCategoryValue(2, "137") -> true
//   IsCategoryValue(2, "25")             -> false (in range, but no entry has it)
//   IsCategoryValue(4, "1_0")            -> false (group 1 has no heading)
// Sets outside 1..4 accept nothing.
[[nodiscard]] bool IsCategoryValue(int setNumber, std::string_view value);

// What a site finds wrong with a submission, one sentence per problem; empty when the submission is accepted.
// Checked: the PAD URL field (present, starting with http:// or https://), the category field of the site's set
// (cattype 1..4: a value of that set; negative: present with any value), every affiliate field the site names
// (present, may be empty), the listing type (one of the site's two values), the fixed extra field, and the pairs
// of the submit page's own query.
[[nodiscard]] std::vector<std::string> CheckSubmission(const DemoSite& site, const FormFields& fields);

} // namespace tarvelin::demo
